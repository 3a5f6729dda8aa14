#pragma once

#include "core/settings/language_type.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qo {

// The texts of the message layer: message codes turned into translated texts, the fixed device texts in six
// languages, and the mapping of PKCS#11 failures to message codes. Everything here is pure; the boxes, silent
// mode and the last-error record sit on top of it.

// Codes with a meaning beyond the table.
inline constexpr int kSignatureCancelledCode = 12;  // a cancellation never replaces a recorded error
inline constexpr int kReadyTextCode = 1000;         // a ready text that has no code of its own
inline constexpr int kHttpConnectionErrorCode = 18; // a download or connection failed; the detail follows

enum class MessageCodeKind : std::uint8_t {
    Unknown,   // no row: the text of the code is its detail
    Operation, // codes 1 to 27: the failure of an operation, which may carry a detail
    Device,    // codes 101 to 119: a device or certificate condition, which carries none
};

// How the detail given with a code joins the code's text.
enum class DetailJoin : std::uint8_t {
    NoDetail, // a device condition: the code takes no detail
    Dropped,  // the text alone; a detail given with the code is dropped
    NewLine,  // the text, CR and the detail
    Appended, // the text directly followed by the detail
};

// The one argument that a code's text is formatted with, in place of its "%s".
enum class TextArgument : std::uint8_t {
    NoArgument,
    TabletName, // the display name of the session's configured signature-tablet model
    Fixed,      // the row's FixedArgument
};

struct MessageCodeRow {
    int Code;
    std::string_view Key;       // the data module's key; empty when the text is a device text
    std::string_view SecondKey; // a second key, joined to the first with CR
    int DeviceTextIndex;        // the device text of the code, or -1 when the text is keyed
    TextArgument Argument;
    std::string_view FixedArgument;
    DetailJoin Join;
};

std::span<const MessageCodeRow> MessageCodeRows();
const MessageCodeRow* FindMessageCode(int code); // nullptr for a code without a row
MessageCodeKind MessageCodeKindOf(int code);

// What a message's text is made in: the data module's translation language, the session's device-text
// language and the name of the session's configured signature tablet.
struct MessageTextContext {
    TLanguageType Language = ltItalian;
    int DeviceTextLanguage = 0; // 0 Italian, 1 English, 2 German, 3 French, 4 Spanish, 5 Portuguese
    std::string TabletName;
};

// The text of an operation code (1 to 27) joined with its detail; any other code gives the detail.
std::string GetMessageText(const MessageTextContext& context, int code, std::string_view detail);
// The text of a device code (101 to 119), two keys joined with CR; any other code gives GetMessageText of the
// code without a detail.
std::string GetDeviceMessageText(const MessageTextContext& context, int code);
// GetMessageText; when that is empty GetDeviceMessageText; when that is empty too, the detail.
std::string GetMessageTextByCode(const MessageTextContext& context, int code, std::string_view detail);

inline constexpr int kDeviceTextCount = 21;

// The device text of an index in a device-text language (a language outside 1 to 5 gives Italian), each "%s"
// replaced by the next argument. The short form differs only for index 6 in German. An index outside the table
// gives no text.
std::optional<std::string>
GetDeviceText(int index, int language, std::initializer_list<std::string_view> arguments = {}, bool shortForm = false);
// GetDeviceText without arguments in the short form; empty for an index outside the table.
std::string GetDeviceTextShort(int index, int language);

// Replaces each "%s" of the format, left to right, by the next argument; a missing argument stands for an empty
// text. Nothing else in the format is interpreted and arguments are inserted as they are, so outside text can
// never act as a format.
std::string SubstituteArguments(std::string_view format, std::initializer_list<std::string_view> arguments);

// The message code of a PKCS#11 return value; kReadyTextCode for a value outside the table.
int Pkcs11ErrorMessageCode(unsigned long returnValue, bool pukFlag);
// The warning text of a PKCS#11 failure: the device text of its code, or for a value outside the table the
// failure's message, " (", the return value in decimal and ")".
std::string Pkcs11ErrorText(const MessageTextContext& context, std::string_view message, unsigned long returnValue,
                            bool pukFlag);

} // namespace qo
