/*
 * Publishes the twelve fields of TWidgetProps through one property table and resets or copies them
 * by assigning the whole object.
 */
#include "core/session/widget_props.h"

namespace qo {

const TPropertyTable& TWidgetProps::ClassProperties() {
    // The rows list the properties in the same order as the fields; only ShowTimestamp and
    // AutoText carry an explicit default.
    static constexpr TPropertyRow kRows[] = {
        Property<&TWidgetProps::ShowTimestamp>("ShowTimestamp").Default(true),
        Property<&TWidgetProps::AutoText>("AutoText").Default(true),
        Property<&TWidgetProps::Header>("Header"),
        Property<&TWidgetProps::SignerCaption>("SignerCaption"),
        Property<&TWidgetProps::SignerInfo>("SignerInfo"),
        Property<&TWidgetProps::AlgorithmCaption>("AlgorithmCaption"),
        Property<&TWidgetProps::AlgorithmInfo>("AlgorithmInfo"),
        Property<&TWidgetProps::AutoFontSize>("AutoFontSize"),
        Property<&TWidgetProps::TitleFontSize>("TitleFontSize"),
        Property<&TWidgetProps::TimestampFontSize>("TimestampFontSize"),
        Property<&TWidgetProps::SectionTitleFontSize>("SectionTitleFontSize"),
        Property<&TWidgetProps::SectionTextFontSize>("SectionTextFontSize"),
    };
    // Built on the first call only; every later call, and Properties() on every instance, returns
    // this same table.
    static const TPropertyTable table("TWidgetProps", kRows);
    return table;
}

// Assigning a freshly constructed object restores every member initialiser at once.
void TWidgetProps::Reset() {
    *this = TWidgetProps();
}

void TWidgetProps::AssignTo(TPersistent& target) const {
    // dynamic_cast yields null for any other TPersistent kind, so nothing is copied then.
    if (auto* widget = dynamic_cast<TWidgetProps*>(&target)) {
        *widget = *this;
    }
}

} // namespace qo
