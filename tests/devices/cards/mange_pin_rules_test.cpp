/*
 * Tests the rules of the PIN-change window: when its OK button is enabled, and whether the window
 * may close with the new PIN given. The close check is run against fresh sessions, some of them
 * silent. The test compares the message boxes captured by the shared test environment with the
 * last line of each session's parameter log.
 */
#include "devices/cards/mange_pin_rules.h"

#include "core/texts/translation_catalogue.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

// OK is enabled only when the old PIN (or PUK) and the new PIN each hold something other than
// blanks, and the confirmation matches the new PIN byte for byte. Case and blanks both count, so a
// leading blank is fine as long as the confirmation repeats it.
TEST(MangePinRules, OkNeedsBothPinsAndAnExactConfirmation) {
    struct Case {
        const char* oldOrPuk;
        const char* newPin;
        const char* confirmation;
        bool enabled;
    };
    const Case cases[] = {
        {"1234", "abcdefgh", "abcdefgh", true},
        {"   ", "abcdefgh", "abcdefgh", false},   // a blank-only old PIN
        {"", "abcdefgh", "abcdefgh", false},      //
        {"1234", "  ", "  ", false},              // a blank-only new PIN
        {"1234", "abcdefgh", "ABCDEFGH", false},  // letter case counts
        {"1234", "abcdefgh ", "abcdefgh", false}, // blanks count in the comparison
        {"1234", " abcdefgh", " abcdefgh", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MangePinOkEnabled(c.oldOrPuk, c.newPin, c.confirmation), c.enabled)
            << c.oldOrPuk << "|" << c.newPin << "|" << c.confirmation;
    }
}

// The new PIN needs at least eight characters, counted as characters rather than bytes. So seven
// two-byte letters are refused, while eight are accepted. Cancel always closes. A silent session
// refuses without a dialog, but still logs the message.
TEST(MangePinRules, AShortNewPinKeepsTheWindowOpenAndIsReported) {
    test::SessionEnvironment env;
    const Translator lang("TformMangePin");
    // The expected text is taken from the window's own catalogue entry, so the test does not
    // depend on the language in use.
    const std::string tooShort = std::string(lang.Text("IDS_6"));
    struct Case {
        const char* newPin;
        bool withOk;
        bool silent;
        bool allowed;
    };
    const Case cases[] = {
        {"1234567", true, false, false}, {"12345678", true, false, true},
        {"àèìòùàè", true, false, false},                                  // seven characters in fourteen bytes
        {"àèìòùàèì", true, false, true}, {"1234567", false, false, true}, // Cancel always closes
        {"1234567", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newPin);
        // Each case gets a new session, so silent mode set by one case cannot carry over into the
        // next. The environment's UI still captures the dialogs.
        const auto session = TQoMemorySession::Create();
        if (c.silent) {
            test::SessionEnvironment::MakeSilent(*session);
        }
        env.Ui().MsgDialogs.clear();

        EXPECT_EQ(MangePinCloseAllowed(*session, lang, c.withOk, c.newPin), c.allowed);

        const bool reported = !c.allowed;
        // A refusal shows exactly one information dialog, except in a silent session, where none
        // is shown.
        ASSERT_EQ(env.Ui().MsgDialogs.size(), reported && !c.silent ? 1u : 0u);
        if (reported && !c.silent) {
            EXPECT_EQ(env.Ui().MsgDialogs[0].Text, tooShort);
            EXPECT_EQ(env.Ui().MsgDialogs[0].Icon, kIconInformation);
        }
        const auto log = test::SessionEnvironment::ParamsLog(*session);
        // Every refusal, silent or not, puts the message in the last line of the parameter log,
        // and an allowed close leaves no such line.
        EXPECT_EQ(!log.empty() && log.back().find(tooShort) != std::string::npos, reported);
    }
}

} // namespace
} // namespace qo
