#pragma once

#include <string>
#include <string_view>

namespace qo {

// Reshapes an outgoing SOAP envelope into the form the registration service accepts: the operation element
// prefixed "m:" and declaring that prefix for its namespace, its children in no namespace.
//  1. every ` xmlns=""` (a blank before it) is removed;
//  2. the first `<METHOD<whitespace>xmlns="URI">` becomes `<m:METHOD<whitespace>xmlns:m="URI">`;
//  3. the first `</METHOD>` after that tag becomes `</m:METHOD>` (none changes when step 2 found none).
// Matching ignores letter case and the text keeps the spelling it had. The method name is compared
// literally, so a name holding pattern characters finds only itself. A step that finds nothing changes
// nothing.
void RewriteSoapRequest(std::string_view methodName, std::string& request);

} // namespace qo
