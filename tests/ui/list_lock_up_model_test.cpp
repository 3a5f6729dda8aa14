/*
 * Tests the list model behind the lookup dialog. Sorting and filtering ignore case, and the search
 * text is matched literally, with no wildcards and no trimming. Locate finds the row for a given
 * text, here 3 for "alfab", and returns -1 when nothing matches.
 */
#include "ui/list_lock_up_model.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

// Collects the shown values row by row, in display order.
QStringList Shown(const TListLockUpModel& model) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values << model.ValueAt(row);
    }
    return values;
}

TEST(ListLockUpModelTest, SortsAndFiltersWithoutRegardToCase) {
    TListLockUpModel model;
    const std::string longValue(300, 'v');
    model.SetValues({"beta", "Alfa", "gamma", "ALFABETO", longValue, "a*b", "a'b"});
    // Sorted ignoring case: "Alfa" precedes "ALFABETO" as its prefix, and the two punctuation
    // entries come first.
    EXPECT_EQ(Shown(model),
              (QStringList{"a'b", "a*b", "Alfa", "ALFABETO", "beta", "gamma", QString::fromStdString(longValue)}));
    EXPECT_EQ(model.ValueAt(6).size(), 300) << "values are never cut";

    // The filter matches anywhere in a value: "FA" is found inside both "Alfa" and "ALFABETO".
    model.SetSearchText("FA");
    EXPECT_EQ(Shown(model), (QStringList{"Alfa", "ALFABETO"}));
    model.SetSearchText("*");
    EXPECT_EQ(Shown(model), QStringList{"a*b"}) << "wildcards are plain characters";
    model.SetSearchText("'");
    EXPECT_EQ(Shown(model), QStringList{"a'b"});
    model.SetSearchText(" a");
    EXPECT_TRUE(Shown(model).isEmpty()) << "the text counts as typed";
    model.SetSearchText("   ");
    EXPECT_EQ(model.rowCount(), 7) << "a blank search shows every value";

    EXPECT_EQ(model.Locate("alfab"), 3);
    EXPECT_EQ(model.Locate("zeta"), -1);
}

} // namespace
} // namespace qo
