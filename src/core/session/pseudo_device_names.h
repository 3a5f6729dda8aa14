#pragma once

#include <string>

namespace qo {

class TQoMemorySession;

// The display names of the two pseudo devices among the candidate devices, in the session's language (texts
// of the data module's translations).
std::string GetFileSystemDeviceName(TQoMemorySession& session); // the certificate-file pseudo device
std::string GetWinStorageDeviceName(TQoMemorySession& session); // the user's certificate store

} // namespace qo
