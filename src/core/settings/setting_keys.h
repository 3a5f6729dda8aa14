#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qo {

enum class TSettingType : std::uint8_t { Text, Boolean, Integer, Enumeration };

// What a read accessor does with the value that the reading chain returns, beyond the clamps of its row.
enum class TReadRule : std::uint8_t {
    None,
    BlanksAsPercent20,  // every blank of the address becomes "%20"
    PasswordIfTagged,   // a value in the stored-password form is decoded, any other used unchanged
    PasswordScrambled,  // decoded from the stored-password form; an untagged value counts as scrambled
    MonitorNumber,      // 0 or less counts as the default; at most the number of monitors
    NoMemberIsMinusOne, // a name of no member reads -1
    NoMemberIsDefault,  // a name of no member, and the "unknown" member, read the default
    Computed,           // the accessor's own rule (language, forced values, session-dependent keys)
};

// Which accessors a key has besides its read accessor "Get" + Property: none, a write accessor "Set" +
// Property, or a published property (read and written, and streamed with the settings object).
enum class TKeyAccess : std::uint8_t { ReadOnly, Writable, Published };

// One configuration key: where it is stored, its type, its default and its read rule. Property is the name
// that its accessors carry: the section and the key in capitals joined by underscores ("EXPERT_DLL_PKCS11").
struct TSettingKey {
    std::string_view Property;
    std::string_view Section;
    std::string_view Key;
    TSettingType Type;
    std::string_view TextDefault; // texts; the member name of enumerations
    int NumberDefault;            // Booleans (0 or 1) and integers
    std::optional<int> Min;       // a read value below Min gives Min
    std::optional<int> Max;       // a read value above Max gives Max
    TReadRule Rule;
    std::span<const std::string_view> Members; // enumerations: the member names in member order
    TKeyAccess Access;
    bool Secret; // a password: kept in the stored-password form where written, never logged
};

// Every configuration key of the settings store, section by section.
std::span<const TSettingKey> SettingKeys();

// The row of a property name, or of a section and key (any letter case); nothing when none matches.
const TSettingKey* FindSettingKey(std::string_view property);
const TSettingKey* FindSettingKey(std::string_view section, std::string_view key);

// The section that remembers the answers of message boxes, and its "nothing remembered".
inline constexpr std::string_view kMessageResponseSection = "MessageResponse";
inline constexpr int kNoMessageResponse = -1;

} // namespace qo
