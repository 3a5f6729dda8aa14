/*
 * Tests MatchesRegExpr and FindRegExprGroups: unanchored search that ignores case, groups of the
 * first match, and QOException for bad patterns and runaway backtracking.
 */
#include "common/reg_expr.h"

#include "common/qo_exception.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(RegExprTest, SearchesAnywhereWithoutRegardToCase) {
    // Shows case folding beyond ASCII ("città" against "CITTÀ"), that a nonempty pattern fails on
    // empty text, and that an empty pattern matches any text.
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"quillora", "CN=Firma QUILLORA Test", true},
        {"^https?://", "HTTPS://ws.quillora.example/RAWS", true},
        {"^https?://", " https://ws.quillora.example", false},
        {"RAWS/SelfServices/$", "https://host/RAWS/SelfServices/", true},
        {"città", "CITTÀ DI ROMA", true},
        {"a.c",
         "x\xff"
         "abc",
         true}, // invalid UTF-8 in the text does not stop the search
        {"firma", "", false},
        {"", "anything", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesRegExpr(c.pattern, c.text), c.matches) << c.pattern << " in " << c.text;
    }
}

TEST(RegExprTest, GroupsOfTheFirstMatch) {
    using Groups = std::vector<std::string>;
    // The first entry is the whole match and the rest follow the groups in order; only the first
    // match, "1/22", is reported.
    EXPECT_EQ(FindRegExprGroups("(\\d+)/(\\d+)", "a 1/22 b 3/4"), (Groups{"1/22", "1", "22"}));
    // A group that took no part gives an empty string, so the vector still has one entry per group
    // plus the whole match.
    EXPECT_EQ(FindRegExprGroups("(x)?(y)", "zy"), (Groups{"y", "", "y"})) << "a group that took no part is empty";
    // No match yields std::nullopt rather than an exception.
    EXPECT_EQ(FindRegExprGroups("(\\d)", "none"), std::nullopt);
    EXPECT_THROW(FindRegExprGroups("(unclosed", "text"), QOException);
}

TEST(RegExprTest, BadPatternsAndRunawayMatchesRaise) {
    EXPECT_THROW(MatchesRegExpr("(unclosed", "text"), QOException);
    // Nested quantifiers over a text that almost matches: catastrophic backtracking, stopped by the limit.
    EXPECT_THROW(MatchesRegExpr("^(a+)+$", std::string(40, 'a') + "!"), QOException);
}

} // namespace
} // namespace qo
