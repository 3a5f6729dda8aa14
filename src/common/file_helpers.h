#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qo {

// File masks follow the Windows rules: "*" stands for any run of characters, "?" for one character, and a
// mask that ends in ".*" also matches the name without that ending, so "*.*" means every file and "name.*"
// also finds "name". Names are compared as they are (Linux names are case-sensitive). A relative mask is
// taken from the current folder; the mask's folder part is used literally.
//
// ListFiles and DeleteFiles skip folders (links to folders included) and names that start with ".".

// Number of matching files. When a list is given it is cleared and receives the names in name order,
// without their extension unless withExtension, prefixed by the mask's full folder (ending in "/") when
// withPath.
int ListFiles(const std::string& mask, std::vector<std::string>* list, bool withPath, bool withExtension);

// Deletes every matching file. False when nothing matches the mask or a deletion failed; true when every
// deletion succeeded and when every match was skipped (folders, dot-names). A failed file does not stop the
// others.
bool DeleteFiles(const std::string& mask);

// Size in bytes of the first entry matching the name (in name order; a folder counts as 0); -1 when
// nothing matches.
std::int64_t FileSizeOf(const std::string& name);

// A file is in use when another process holds a lock on it: taking an exclusive advisory lock
// (flock LOCK_EX | LOCK_NB) fails. Locks taken with fcntl are not seen. A missing file, or one that cannot
// be opened for reading, is not in use. The test lock is released at once.
bool IsFileInUse(const std::string& name);

// Waits while the file is in use: tests it, sleeps intervalMs and adds it to the waited time, and gives up
// once the waited time exceeds limitMs (a limit of 0 or less waits as long as the file stays in use). With
// 200 and 1000 the file is tested six times and the wait lasts at most 1,200 ms.
void WaitWhileFileInUse(const std::string& name, int intervalMs, int limitMs);

} // namespace qo
