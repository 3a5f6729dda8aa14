/*
 * Holds the one program-wide link table, created at the first call.
 */
#include "core/settings/setting_links.h"

namespace qo {

TSettingLinks& SettingLinks() {
    static TSettingLinks links;
    return links;
}

} // namespace qo
