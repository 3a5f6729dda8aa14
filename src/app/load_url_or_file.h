#pragma once

#include <iosfwd>
#include <string>

namespace qo {

class TQoMemorySession;

// Reads a source into the stream at its position and rewinds the stream. An http or https address is
// downloaded through the session's data module (DownloadToStream); a failed download shows message 18 with the
// source and answers false. Anything else is a file, read as a whole; a file that cannot be read raises
// QOException. name, when given, receives the file-name part of the address or path.
bool LoadUrlOrFile(TQoMemorySession& session, const std::string& source, std::iostream& stream,
                   std::string* name = nullptr);

} // namespace qo
