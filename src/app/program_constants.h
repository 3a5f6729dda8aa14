#pragma once

#include <string_view>

namespace qo {

// The clipboard format under which the family's programs exchange a signature.
inline constexpr std::string_view kSignatureClipboardFormatName = "com.orvanta.quillora.clipboard.signature";

// The constants module's start-up step: registers the signature clipboard format and keeps its name.
void ConstantsModuleStartUp();

// The registered signature clipboard format; empty before the start-up step ran.
std::string_view SignatureClipboardFormat();

} // namespace qo
