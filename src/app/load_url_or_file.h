#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace qo {

class TQoMemorySession;

// The largest source downloaded: a certificate or document, never more.
inline constexpr std::size_t kMaxDownloadedSourceBytes = 16 * 1024 * 1024;

// Reads a source into the stream at its position and rewinds the stream. An http or https address is
// downloaded through the session's data module (DownloadToStream, at most kMaxDownloadedSourceBytes); a failed
// download shows message 18 with the source and answers false. Anything else is a file, read as a whole; a file that
// cannot be read raises QOException. name, when given, receives the file-name part of the address or path.
bool LoadUrlOrFile(TQoMemorySession& session, const std::string& source, std::iostream& stream,
                   std::string* name = nullptr);

} // namespace qo
