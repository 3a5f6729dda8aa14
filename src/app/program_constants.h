#pragma once

#include <string_view>

namespace qo {

// The clipboard format under which the family's programs exchange a signature.
inline constexpr std::string_view kSignatureClipboardFormatName = "com.orvanta.quillora.clipboard.signature";

// The signing cursor: a pen, installed under this number of the program's cursor list (common/screen_cursors.h).
inline constexpr int kSignCursorNumber = 5;
inline constexpr std::string_view kSignCursorResource = "RES_CURSOR_SIGN";

// The constants module's start-up step: installs the signing cursor, registers the signature clipboard format and
// keeps its name.
void ConstantsModuleStartUp();

// The registered signature clipboard format; empty before the start-up step ran.
std::string_view SignatureClipboardFormat();

} // namespace qo
