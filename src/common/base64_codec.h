#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Base64 and PEM wrappings of stored values and exchanged data.
namespace qo {

// Unwraps the source when it is Base64 text (also as UTF-16LE text) or a PEM block ("-----BEGIN ..."), read
// with an empty pass phrase when it is enciphered: the target receives the decoded bytes and the result is
// true. Otherwise the target receives a copy of the source and the result is false; so does a wrapping that
// decodes to nothing, such as Base64-looking text whose character count is not a multiple of four, which
// keeps a plain value such as a password intact. An empty source leaves the target as it is and gives false.
//
// Base64 text: only the 64 Base64 characters, CR and LF; at most two "=", with no Base64 character after
// them; a NUL only after an "=". CR, LF and NUL are skipped when decoding. Any such text counts, plain words
// whose length is a multiple of four included.
bool DecodeIfEncoded(std::span<const unsigned char> source, std::vector<unsigned char>& target);

// DecodeIfEncoded over text: the decoded bytes, or the text itself.
std::string DecodeIfEncodedText(std::string_view text);

// Standard Base64 of the bytes; with wrapLines, in lines of 64 characters separated by CR LF. Empty for an
// empty source.
std::string Base64EncodeStream(std::span<const unsigned char> source, bool wrapLines);
std::string Base64EncodeText(std::string_view text, bool wrapLines);

// The bytes of Base64 text in which blanks, tabs and line breaks may stand anywhere (as in an XML
// element); nothing when the text is no such Base64. Empty text gives empty bytes.
std::optional<std::string> Base64DecodeText(std::string_view text);

} // namespace qo
