#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qo::platform {

// Helpers of the line-preserving stores (hives, ini files): a file is cut into lines that keep their own
// line ends, an edit replaces, inserts or removes whole lines, and joining the rest gives every other byte
// back as it was.

// Each line with its end ("\n", "\r\n", or none for a last line without one).
std::vector<std::string> SplitLinesKeepingEnds(std::string_view text);
std::string JoinLines(const std::vector<std::string>& lines);

std::string_view WithoutLineEnd(std::string_view line);
// The line end a file uses, taken from its first line; "\n" for a file without any.
std::string LineEndOf(std::string_view text);
// Lines appended after a last line without a line end must start on a line of their own.
void EndLastLine(std::vector<std::string>& lines, const std::string& lineEnd);

// Without the spaces and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// Store names match without regard to case; only ASCII letters fold, as the stores' names are ASCII in
// practice and folding must not depend on the process's locale.
std::string FoldCase(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace qo::platform
