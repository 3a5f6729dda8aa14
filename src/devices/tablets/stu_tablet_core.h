#pragma once

// The older pad library of the STU-300, STU-500 and STU-520 pads: one library for the whole program, found by its
// bare name "STUTabletCore2.dll" through the module search (libSTUTabletCore2.so in the program folder first,
// never the current folder). Of its entry points the program calls only "isConnected"; the others must be there
// for the library to count as ready.

#include "devices/tablets/tablet_sdk_access.h"

#include <string>

namespace qo {

inline constexpr const char* kSTUTabletCoreLibrary = "STUTabletCore2.dll";

// Unloads what was loaded, then loads the library (empty path: kSTUTabletCoreLibrary, logged) and binds its
// entry points. Answers wstuReady, wstuIncompatible when an entry point is missing, or wstuMissing when the
// library is not found or does not load; a name with a folder part is refused like a library that is missing.
TWacomSTUStatus LoadSTUTabletCore(const std::string& path = {});

// Forgets the library and its entry points; the status becomes wstuUndefined. The code stays mapped (plugin
// libraries are never unmapped), but nothing calls it again before the next load.
void UnloadSTUTabletCore();

// The library's status: wstuUndefined until a load, and again after an unload.
TWacomSTUStatus STUTabletCoreStatus();

// The library's "isConnected": whether a pad is connected. False while the status is not wstuReady.
bool STUTabletCoreIsConnected();

} // namespace qo
