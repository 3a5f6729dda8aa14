#pragma once

// The component text form, the platform's textual form of a streamed component:
//
//   object Settings: TSettingOptions
//     HTTP_SOCKET_TIMEOUT = 30000
//     PROXY_SERVER = 'proxy.example'#13#10'next line'
//     PROXY_AUTHENTICATION = paBasic
//     Data = {
//       0A1B2C}
//     PenPoints = <
//       item
//         raw_x = 10
//       end>
//   end
//
// Texts are quoted with doubled quotes inside; characters outside printable ASCII are written as "#"
// and the decimal UTF-16 code unit, bytes that are no UTF-8 stand as they are inside the quotes (so every
// byte value reads back unchanged), and long texts are split into pieces joined by "+". Booleans are
// True and False, enumerations their member names, binaries hexadecimal digits in braces and collections
// their items between angle brackets. An object without a name starts "object TClassName".

#include "common/component_image.h"

#include <string>
#include <string_view>

namespace qo {

std::string WriteComponentText(const TComponentImage& image);
// Reads the whole text; any syntax error, and collections nested deeper than 64 levels, raise QOException
// with its line number; a collection holding more than kMaxCollectionItems items raises it naming the collection.
TComponentImage ParseComponentText(std::string_view text);

} // namespace qo
