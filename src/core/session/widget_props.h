#pragma once

#include "common/property_table.h"

#include <string>

namespace qo {

// The appearance of a visible signature widget, as published properties. The data module keeps one per
// session for its host.
class TWidgetProps : public TPersistent {
public:
    TWidgetProps() = default;

    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    // Back to the values of a new widget: the three switches on, the texts empty, the font sizes 0.
    void Reset();
    // Copies every property when the target is a TWidgetProps; does nothing otherwise.
    void AssignTo(TPersistent& target) const;

    bool ShowTimestamp = true;
    bool AutoText = true;
    std::string Header;
    std::string SignerCaption;
    std::string SignerInfo;
    std::string AlgorithmCaption;
    std::string AlgorithmInfo;
    bool AutoFontSize = true;
    double TitleFontSize = 0;
    double TimestampFontSize = 0;
    double SectionTitleFontSize = 0;
    double SectionTextFontSize = 0;
};

} // namespace qo
