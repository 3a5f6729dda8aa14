#pragma once

#include "services/transport/http_client.h"

#include <cstddef>
#include <iosfwd>
#include <string>

namespace qo {

class TQoMemorySession;

// The largest source downloaded: a certificate or document, never more.
inline constexpr std::size_t kMaxDownloadedSourceBytes = 16 * 1024 * 1024;
// A download of a source ends after this many milliseconds, time enough for the largest source on a slow line.
inline constexpr int kDownloadedSourceDeadlineMs = AnswerDeadlineMs(kMaxDownloadedSourceBytes);

// Reads a source into the stream at its position and rewinds the stream. An http or https address is
// downloaded through the session's data module (DownloadToStream, at most kMaxDownloadedSourceBytes within
// kDownloadedSourceDeadlineMs); a failed download shows message 18 with the source, its password masked, and answers
// false. Anything else is a file, read as a whole; a file that cannot be read raises QOException, which names the
// file with the password it would carry as an address masked (MaskUrlPassword). name, when given, receives the
// file-name part of the address or path.
bool LoadUrlOrFile(TQoMemorySession& session, const std::string& source, std::iostream& stream,
                   std::string* name = nullptr);

} // namespace qo
