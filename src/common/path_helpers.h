#pragma once

#include <string>

namespace qo {

// Folder paths as the program writes them: "/" between components, a folder ends with "/".
//
// A path that starts with "//" keeps that prefix apart, as the product family's Windows code treats its
// network paths: the prefix is never collapsed, never counted as a level and never canonicalised. On Linux
// such a path names the same file as with one "/", so nothing is lost by keeping it as it is written.

// The path as a folder name: an empty path stays empty; otherwise a "/" is added when it does not end with
// one. In a "//" path every doubled "/" after the prefix is made single first.
std::string NormalizeFolder(const std::string& path);

// The path up to, not including, its (level + 1)-th "/" (the whole path when it has no more than level of
// them); a leading "//" is set aside and put back. For "/a/b/c": level 0 gives "", 1 "/a", 3 "/a/b/c".
// A negative level counts as 0.
std::string GetPathPrefix(const std::string& path, int level);

// Creates every missing folder along the path, each with its missing parents; true when all of them exist
// afterwards. Stops at the first folder that cannot be created. New folders get `mode` less the umask.
bool ForceFolders(const std::string& path, unsigned mode = 0777);

// Number of occurrences of the character in the text.
int CountChar(char c, const std::string& text);

// 1-based position of the n-th occurrence of the character; -1 when n is below 1 or the character occurs
// fewer than n times.
int NthCharPos(char c, const std::string& text, int n);

// The canonical form of an existing folder (links and "." / ".." resolved), with the input's trailing "/"
// kept; the input itself when it is a "//" path or does not name an existing folder. Linux has no short
// names to expand, so this is the long form of the product family's Windows code.
std::string GetLongFolderPath(const std::string& path);

// The name the desktop shows for an existing file or folder: its last component. The path itself when it
// does not exist or has no last component ("/").
std::string GetDisplayName(const std::string& path);

// The extension of the file name, with its dot: from the last "." of the last component, unless that "."
// starts the component ("" for none, also for ".profile").
std::string ExtractFileExt(const std::string& fileName);

// The file name with its extension (as ExtractFileExt finds it) replaced by the given one ("" removes it).
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

// Every blank replaced by "%20".
std::string EscapeBlanks(const std::string& text);

// True when the path names an existing folder (links followed).
bool DirectoryExists(const std::string& path);

} // namespace qo
