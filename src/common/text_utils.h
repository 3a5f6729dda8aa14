#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Text helpers on UTF-8 text. "Character" means a Unicode code point where a routine counts or cuts
// characters; blanks and separators are ASCII, so byte-wise work on them never splits a character.
namespace qo {

// The text without leading and trailing characters up to and including the blank (codes 0 to 32).
std::string_view Trim(std::string_view text);

// Equal without regard to the case of the letters A-Z.
bool SameText(std::string_view a, std::string_view b);

// The text begins or ends with the other, without regard to the case of A-Z.
bool StartsText(std::string_view prefix, std::string_view text);
bool EndsText(std::string_view suffix, std::string_view text);

// An identifier as the platform names components, properties and members: a letter of A-Z or a-z or "_",
// then letters, digits and "_".
bool IsIdentStart(char c);
bool IsIdentChar(char c);
bool IsValidIdent(std::string_view name);

// The text with the letters a-z in upper case.
std::string UpperCaseAscii(std::string_view text);

// The position of the first occurrence of part in text, without regard to the case of A-Z; npos for none.
std::size_t FindText(std::string_view text, std::string_view part);

// The text with the first occurrence of part, found without regard to the case of A-Z, replaced by
// replacement; unchanged when part does not occur or is empty.
std::string ReplaceFirstText(std::string_view text, std::string_view part, std::string_view replacement);

// That many blanks; empty for a count of 0 or less.
std::string Spaces(int count);

// True when the text is empty after Trim.
bool IsBlank(std::string_view text);

// The trimmed text filled on the left with blanks to width characters; a longer trimmed text is cut to its
// first width characters.
std::string PadLeft(std::string_view text, int width);

// PadLeft, then every blank of the result, also one inside the text, replaced by "0".
std::string PadLeftZeros(std::string_view text, int width);

// The text with every occurrence of the character oldChar replaced by newText. An oldChar that is not
// exactly one character replaces nothing.
std::string ReplaceChar(std::string_view text, std::string_view oldChar, std::string_view newText);

// The first character in upper case when it is one of a-z; the rest unchanged.
std::string CapitalizeFirst(std::string_view text);

// Splits the trimmed text at every separator. Each part before a separator is trimmed; the part after the
// last separator is kept as it is. Empty parts are kept only when keepEmpty is set. A blank text gives no
// parts.
std::vector<std::string> SplitText(std::string_view text, char separator, bool keepEmpty);

// Splits the text as a string list's delimited text does (double quote as the quote character, delimiter
// not strict):
// - blanks and control characters (codes 1 to 32) around items are skipped, and they also end an unquoted
//   item, as the delimiter does;
// - an item that starts with a double quote runs to the next lone double quote, a doubled one standing for
//   one double quote; an item whose closing quote is missing runs to the end of the text;
// - two delimiters in a row give an empty item, and so does a delimiter that is the last character.
std::vector<std::string> SplitDelimited(char delimiter, std::string_view text);

// A decimal integer with blanks around it and a leading "+" allowed; 0 when the text is none.
int DecimalOrZero(std::string_view text);

// Choices.
template <typename T> T IIf(bool condition, T whenTrue, T whenFalse) {
    return condition ? whenTrue : whenFalse;
}
inline int BoolToInt(bool value) {
    return value ? 1 : 0;
}
inline std::string BoolToText(bool value) {
    return value ? "True" : "False";
}
// The largest element; raises QOException for an empty list.
int MaxOfIntegers(std::span<const int> values);

} // namespace qo
