/*
 * Keeps the PIN-change window's rules as plain functions. They pick the text keys for a kind,
 * decide when OK may be pressed, and check the new PIN's length when the window closes with OK. A
 * short PIN is reported through the session, and the window stays open.
 */
#include "devices/cards/mange_pin_rules.h"

#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/texts/translation_catalogue.h"

namespace qo {

namespace {

// Indexed by kind: entry 0 serves kind 0 and entry 1 serves kind 1, and MangePinTexts checks the
// bounds before indexing.
constexpr TMangePinTexts kKindTexts[] = {
    {"IDS_0", "IDS_1", "IDS_2"},
    {"IDS_3", "IDS_4", "IDS_5"},
};

// Characters, not bytes: a UTF-8 continuation byte does not start one.
std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (const unsigned char c : text) {
        // A byte of the form 10xxxxxx continues a character, so a PIN of four two-byte characters
        // counts 4, not 8.
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

} // namespace

std::optional<TMangePinTexts> MangePinTexts(int kind) {
    // Negative kinds and kinds at or past the table's size give nullopt; with two entries, kind 2
    // does.
    if (kind < 0 || kind >= static_cast<int>(std::size(kKindTexts))) {
        return std::nullopt;
    }
    return kKindTexts[kind];
}

bool MangePinOkEnabled(const std::string& oldOrPuk, const std::string& newPin, const std::string& confirmation) {
    // Blankness is judged by IsBlank, but the confirmation must match byte for byte, so a trailing
    // space in only one of them keeps OK disabled.
    return !IsBlank(oldOrPuk) && !IsBlank(newPin) && confirmation == newPin;
}

bool MangePinCloseAllowed(TQoMemorySession& session, const Translator& lang, bool closingWithOk,
                          const std::string& newPin) {
    // Cancel passes at once; OK passes only with at least kMinimumNewPinLength characters, so
    // seven characters are refused and eight pass.
    if (!closingWithOk || CharacterCount(newPin) >= kMinimumNewPinLength) {
        return true;
    }
    // The message is shown here before false is answered, so the caller has only to keep the
    // window open.
    ShowInformation(&session, std::string(lang.Text("IDS_6")));
    return false;
}

} // namespace qo
