#pragma once

#include <string>

namespace qo {

class TQoMemorySession;
class TQOStorage;
class TSmartCard;

// The PKCS#11 library of a card, the one rule for the device selection's enumeration and the device storage:
// "Expert"/"DllPKCS11" when set, else the card's library from the smart-card table; a bare name found in the
// executable's folder stays bare, one found in the program folder becomes that file's path; then the session's
// OnPKCS11LibraryRequest may replace it (storage may be nullptr). Logs "LDllName=" and the name.
std::string ChoosePKCS11Library(TQoMemorySession& session, const TSmartCard& card, TQOStorage* storage);

} // namespace qo
