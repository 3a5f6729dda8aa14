/*
 * Checks which parameter lists HasRegistrationOfficeSwitch accepts: the three letters in any case,
 * led by a single - or /, as a parameter of their own anywhere in the list.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(CommandLine, RegistrationOfficeSwitch) {
    struct Case {
        std::vector<std::string> parameters;
        bool expected;
    };
    const Case cases[] = {
        {{}, false},
        {{"-LAR"}, true},
        {{"/lar"}, true},
        {{"-lAr"}, true},
        {{"/LAR", "other"}, true},
        {{"other", "-LAR"}, true},
        {{"LAR"}, false},
        {{"--LAR"}, false},
        {{"-LARX"}, false},
        {{"-LA"}, false},
        {{"\\LAR"}, false},
        {{"-L AR"}, false},
    };
    for (const Case& c : cases) {
        // Brackets around each parameter make empty strings and inner spaces visible in a failure
        // message.
        std::string shown;
        for (const auto& p : c.parameters) {
            shown += "[" + p + "]";
        }
        EXPECT_EQ(HasRegistrationOfficeSwitch(c.parameters), c.expected) << shown;
    }
}

} // namespace
} // namespace qo
