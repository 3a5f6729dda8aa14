#pragma once

// How a signature pad is reached: the pad maker's older pad library, program-wide, and the SDK manager that a
// tablet makes and owns. The tablet core's start-up step fills these links; until then the older library is
// missing, no SDK manager can be made and no pad is connected.

#include "common/enum_names.h"

#include <functional>
#include <memory>
#include <string_view>

namespace qo {

// The state of the older pad library.
enum TWacomSTUStatus : int {
    wstuUndefined = 0, // not loaded yet
    wstuMissing,       // not found, or it would not load
    wstuIncompatible,  // loaded without every entry point
    wstuReady,
};

template <> struct EnumNameTable<TWacomSTUStatus> {
    static constexpr std::string_view Names[] = {"wstuUndefined", "wstuMissing", "wstuIncompatible", "wstuReady"};
};

// The pad maker's SDK as one tablet uses it.
class ITabletSdkManager {
public:
    virtual ~ITabletSdkManager() = default;
    // Whether a pad is connected.
    virtual bool IsConnected() = 0;
};

struct TTabletSdkLinks {
    // The older library's status. Empty: wstuMissing.
    std::function<TWacomSTUStatus()> STUTabletCoreStatus;
    // Loads the older library from the program folder and answers its status. Empty: wstuMissing.
    std::function<TWacomSTUStatus()> LoadSTUTabletCore;
    // The older library's "isConnected". Empty: false.
    std::function<bool()> STUTabletCoreIsConnected;
    // Makes an SDK manager for a tablet, which owns it. Empty: there is no SDK.
    std::function<std::unique_ptr<ITabletSdkManager>()> CreateSdkManager;
};

// The program-wide links.
TTabletSdkLinks& TabletSdkLinks();

// The tablet core's module steps: start-up fills the links with the older pad library
// (devices/tablets/stu_tablet_core.h) and the tablet SDK plugin (devices/tablets/tablet_sdk_manager.h); shut-down empties them
// and unloads the older library.
void TabletCoreStartUp();
void TabletCoreShutDown();

} // namespace qo
