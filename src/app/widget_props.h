#pragma once

#include <string>

namespace qo {

// The appearance of a visible signature widget. The data module keeps one per session for its host.
struct TWidgetProps {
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

    // Back to the values of a new widget: the three switches on, the texts empty, the font sizes 0.
    void Reset() { *this = TWidgetProps(); }
    // Copies every property into the target.
    void AssignTo(TWidgetProps& target) const { target = *this; }
};

} // namespace qo
