/*
 * Keeps the program-wide pad links in one function-local static. Start-up points them at the older
 * pad library's functions and at a maker of TWacomSDKManager, and shut-down empties them again.
 */
#include "devices/tablets/tablet_sdk_access.h"

#include "devices/tablets/stu_tablet_core.h"
#include "devices/tablets/tablet_sdk_manager.h"

namespace qo {

TTabletSdkLinks& TabletSdkLinks() {
    static TTabletSdkLinks links;
    return links;
}

void TabletCoreStartUp() {
    TTabletSdkLinks& links = TabletSdkLinks();
    links.STUTabletCoreStatus = STUTabletCoreStatus;
    links.LoadSTUTabletCore = [] {
        return LoadSTUTabletCore();
    };
    links.STUTabletCoreIsConnected = STUTabletCoreIsConnected;
    links.CreateSdkManager = []() -> std::unique_ptr<ITabletSdkManager> {
        return std::make_unique<TWacomSDKManager>();
    };
}

void TabletCoreShutDown() {
    // The links are emptied before the older library is unloaded, so from then on callers get the
    // empty-link answers instead of calling into an unloaded library.
    TabletSdkLinks() = {};
    UnloadSTUTabletCore();
}

} // namespace qo
