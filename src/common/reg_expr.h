#pragma once

#include <string>

namespace qo {

// Upper bounds on the work of one match, so that a pattern from the settings cannot hang the program.
inline constexpr unsigned kRegExprMatchLimit = 1'000'000;
inline constexpr unsigned kRegExprDepthLimit = 10'000;

// True when the pattern (PCRE2 syntax, UTF-8) matches anywhere in the text, without regard to case. A pattern
// that does not compile, or a match that exceeds the limits, raises QOException.
bool MatchesRegExpr(const std::string& pattern, const std::string& text);

} // namespace qo
