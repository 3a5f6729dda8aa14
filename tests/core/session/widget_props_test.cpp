/*
 * Checks that TWidgetProps copies its values into another object with AssignTo and returns to its
 * defaults with Reset.
 */
#include "core/session/widget_props.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

// A different class that borrows TWidgetProps' property table, so AssignTo runs against an object
// of another type.
class OtherPersistent : public TPersistent {
public:
    const TPropertyTable& Properties() const override { return TWidgetProps::ClassProperties(); }
};

TEST(WidgetPropsTest, ResetAndAssign) {
    TWidgetProps props;
    props.ShowTimestamp = false;
    props.AutoFontSize = false;
    props.Header = "Firma";
    props.SectionTextFontSize = 9.5;

    TWidgetProps copy;
    props.AssignTo(copy);
    EXPECT_FALSE(copy.ShowTimestamp);
    EXPECT_FALSE(copy.AutoFontSize);
    EXPECT_EQ(copy.Header, "Firma");
    EXPECT_EQ(copy.SectionTextFontSize, 9.5);

    OtherPersistent other;
    // Assigning to that other type must not throw.
    EXPECT_NO_THROW(props.AssignTo(other));

    // After Reset the flags read true and the header and font size read empty and 0.
    props.Reset();
    EXPECT_TRUE(props.ShowTimestamp);
    EXPECT_TRUE(props.AutoText);
    EXPECT_TRUE(props.AutoFontSize);
    EXPECT_EQ(props.Header, "");
    EXPECT_EQ(props.SectionTextFontSize, 0);
}

} // namespace
} // namespace qo
