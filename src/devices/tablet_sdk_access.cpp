/*
 * Answers one program-wide set of tablet SDK links, created on first use.
 */
#include "devices/tablet_sdk_access.h"

namespace qo {

TTabletSdkLinks& TabletSdkLinks() {
    static TTabletSdkLinks links;
    return links;
}

} // namespace qo
