#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace qo {

// Inflated data are never allowed to grow beyond this: compressed input comes from files and peers,
// and a few kilobytes of it can otherwise claim gigabytes of memory.
inline constexpr std::size_t kMaxInflatedSize = 64u * 1024u * 1024u;

// The data compressed as one zlib stream (RFC 1950: header and checksum, no gzip wrapper) at level 9.
std::string ZlibCompress(std::string_view data);
// The data of one zlib stream. Raises QOException when the input is no zlib stream, is damaged or cut
// short, carries bytes after the stream's end, or would inflate to more than maxSize bytes.
std::string ZlibInflate(std::string_view compressed, std::size_t maxSize = kMaxInflatedSize);
// True when the data begin with a well-formed zlib stream header (deflate method, valid check bits).
bool HasZlibHeader(std::string_view data);

// Compresses the whole source, read from its start, and writes the result at the target's position.
void CompressStream(std::istream& source, std::ostream& target);
// Inflates the source from its position to its end (nothing when no byte remains) into the target at
// its position, then rewinds the target for reading.
void DecompressStream(std::istream& source, std::iostream& target);

} // namespace qo
