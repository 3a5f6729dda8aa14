#pragma once

// The XML form of a component:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <TSettingOptions Name="Settings">
//     <HTTP_SOCKET_TIMEOUT>30000</HTTP_SOCKET_TIMEOUT>
//     <PROXY_AUTHENTICATION>paBasic</PROXY_AUTHENTICATION>
//     <Data>0A1B2C</Data>
//     <PenPoints>
//       <item>
//         <raw_x>10</raw_x>
//       </item>
//     </PenPoints>
//   </TSettingOptions>
//
// The root is named after the class and carries the component's name in "Name" when it has one; one
// element per property holds its value as text (Booleans True and False, enumerations their member names,
// binaries hexadecimal digits), and a collection holds one "item" element per item. Texts keep their
// blanks and line breaks exactly (a carriage return is written as "&#13;", which XML readers keep).

#include "common/component_image.h"

#include <string>
#include <string_view>

namespace qo {

// Raises QOException for a text holding a NUL character, which XML cannot carry.
std::string WriteComponentXml(const TComponentImage& image);
// Reads the whole document; a malformed document raises QOException with the place of the error, and
// collections nested deeper than 64 levels or holding more than kMaxCollectionItems items raise it too. The
// limits are checked on the markup before the parser builds its tree, which takes some ten times the memory of the
// text, so a refused document costs no tree; whatever the markup, the parser's memory has a budget, and a
// document that needs more raises. The time taken grows with the length of the document alone.
TComponentImage ParseComponentXml(std::string_view document);

} // namespace qo
