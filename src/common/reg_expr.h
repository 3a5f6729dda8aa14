#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qo {

// Upper bounds on the work of one match, so that a pattern from the settings cannot hang the program.
inline constexpr unsigned kRegExprMatchLimit = 1'000'000;
inline constexpr unsigned kRegExprDepthLimit = 10'000;

// True when the pattern (PCRE2 syntax, UTF-8) matches anywhere in the text, without regard to case. A pattern
// that does not compile, or a match that exceeds the limits, raises QOException.
bool MatchesRegExpr(const std::string& pattern, const std::string& text);

// The first match anywhere in the text, by the same rules: the whole match, then each group in order (empty
// for a group that took no part). None when nothing matches.
std::optional<std::vector<std::string>> FindRegExprGroups(const std::string& pattern, const std::string& text);

} // namespace qo
