#pragma once

// The rules of the PIN-change window, apart from the window so that they run headless too.

#include <optional>
#include <string>
#include <string_view>

namespace qo {

class TQoMemorySession;
class Translator;

// The window's own texts (keys of its translation table) for a kind: 0 unblocks with the PUK, 1 changes the
// PIN. Any other kind keeps the designed texts.
struct TMangePinTexts {
    std::string_view Caption;
    std::string_view Title;
    std::string_view OldPinLabel;
};
std::optional<TMangePinTexts> MangePinTexts(int kind);

// The shortest new PIN, in characters.
inline constexpr std::size_t kMinimumNewPinLength = 8;

// OK is enabled when the old PIN (or PUK) and the new PIN are not blank and the confirmation equals the new
// PIN exactly.
bool MangePinOkEnabled(const std::string& oldOrPuk, const std::string& newPin, const std::string& confirmation);

// Whether the window may close with OK; a new PIN that is too short is reported (text "IDS_6" of lang) and
// keeps the window open. Cancel always closes.
bool MangePinCloseAllowed(TQoMemorySession& session, const Translator& lang, bool closingWithOk,
                          const std::string& newPin);

} // namespace qo
