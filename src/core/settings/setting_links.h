#pragma once

#include "core/settings/language_type.h"
#include "core/settings/setting_store.h"

#include <functional>
#include <memory>

namespace qo {

class ISettingSession;
class TSettingOptions;
class TQOServices;
class TQOLocalStorages;

// Registration points through which parts of the program that are built on top of the settings serve
// them: the monitor list, the terminal-server bridge, the tablet models, the language manager, the service
// registry and the local key stores. Each module fills its link in its start-up step, before any session
// exists. A link left empty answers what "nothing configured" means, as noted beside it.
struct TSettingLinks {
    // The number of monitors. Empty: one monitor.
    std::function<int()> MonitorCount;
    // A remote-desktop session whose broker answers. Empty: not a remote session.
    std::function<bool()> RemoteSessionWithBroker;
    // The tablet model that the settings configure lets the mouse leave the primary monitor. Empty: it does not.
    std::function<bool(const TSettingOptions&)> TabletModelUnlocksPrimaryMonitor;

    // The product-wide language choice of the language manager. Empty: the locale's language when that
    // link is set, else Italian, and a write changes nothing.
    std::function<TLanguageType()> ReadLanguage;
    std::function<void(TLanguageType)> WriteLanguage;
    // The language of the system locale. Empty: Italian.
    std::function<TLanguageType()> LocaleLanguage;

    // The companions that a settings object creates with itself and owns for its whole life: the session's
    // service registry (its services store follows the settings' store kind) and the local key stores.
    // Empty: the settings object has none. (Shared pointers only because the two types are complete
    // only where they are made; the settings object is their one holder.)
    std::function<std::shared_ptr<TQOServices>(ISettingSession*, TStoreKind)> CreateServices;
    std::function<std::shared_ptr<TQOLocalStorages>()> CreateLocalStorages;
};

// The program-wide links; filled at start-up, read by every settings object.
TSettingLinks& SettingLinks();

} // namespace qo
