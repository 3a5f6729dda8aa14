#pragma once

#include <iosfwd>
#include <vector>

namespace qo {

// Binary data handed to and from plug-in components as a plain byte array.

// A new array holding the whole stream read from position 0; the stream is left at its end.
// A stream that cannot be sought or read raises QOException.
std::vector<unsigned char> StreamToVariantArray(std::istream& stream);

// Writes every byte of the array into the stream from position 0, over what is there: the stream is not
// truncated first, so bytes past the array's length stay. The stream is left after the last byte written.
// A stream that cannot be sought or written raises QOException.
void VariantArrayToStream(const std::vector<unsigned char>& bytes, std::ostream& stream);

} // namespace qo
