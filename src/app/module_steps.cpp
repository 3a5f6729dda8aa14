#include "app/module_steps.h"

#include "app/data_module.h"
#include "app/program_constants.h"
#include "core/session/lang_manager.h"
#include "core/settings/setting_links.h"
#include "core/settings/settings_module.h"
#include "devices/cards/local_storage.h"
#include "devices/screen/cursor_manager.h"
#include "devices/screen/monitors.h"
#include "devices/tablets/biometric_data.h"
#include "devices/tablets/tablet_models.h"
#include "devices/tablets/tablet_sdk_access.h"
#include "devices/terminal_server/terminal_server.h"
#include "services/catalogue/service_registry_module.h"
#include "services/remote_signing/remote_credentials.h"

#include "common/installation_values.h"
#include "common/pixels_per_inch.h"
#include "common/registry_read.h"
#include "common/serializable_component.h"
#include "common/session_environment.h"
#include "common/tagged_stream.h"
#include "services/transport/http_client.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qo {

namespace {

void StoredDataCodecStartUp() {
    SetStreamKeyMaterialProvider(ReadStreamKeyMaterial);
    SetPixelsPerInchSource([] {
        // No 32-bit value can be this one: it stands for "none in the hive".
        constexpr std::int32_t kNoValue = INT32_MIN;
        const std::int32_t stored =
            ReadRegistryIntegerDef(platform::RegistryRoot::CurrentUser, "Software\\Orvanta", "PixelsPerInch", kNoValue);
        return stored == kNoValue ? ScreenPixelsPerInch() : stored;
    });
    ResetPixelsPerInchCache();
}

// The settings ask the helper unit whether a remote session has a broker that answers.
void HelperUnitStartUp() {
    SettingLinks().RemoteSessionWithBroker = IsRemoteSessionWithBroker;
}
void HelperUnitShutDown() {
    SettingLinks().RemoteSessionWithBroker = nullptr;
}

// Every settings object lists the machine's key stores when it is made, and owns that list.
void LocalKeyStoresStartUp() {
    SettingLinks().CreateLocalStorages = [] {
        return std::make_shared<TQOLocalStorages>();
    };
}
void LocalKeyStoresShutDown() {
    SettingLinks().CreateLocalStorages = nullptr;
}

constexpr std::array kModuleSteps = {
    ModuleStep{"HTTP client", HttpClientStartUp, HttpClientShutDown},
    ModuleStep{"serialisable settings base", RegisterSerializableClipboardFormat, nullptr},
    ModuleStep{"constants", ConstantsModuleStartUp, nullptr},
    ModuleStep{"stored-data codec", StoredDataCodecStartUp, nullptr},
    // The monitor list lives until the program ends.
    ModuleStep{"monitor list", MonitorListStartUp, nullptr},
    ModuleStep{"tablet models", TabletModelsStartUp, TabletModelsShutDown},
    ModuleStep{"biometric data", BiometricDataStartUp, BiometricDataShutDown},
    ModuleStep{"tablet core", TabletCoreStartUp, TabletCoreShutDown},
    ModuleStep{"helper unit", HelperUnitStartUp, HelperUnitShutDown},
    // Every session's bridge to the client of a remote-desktop session, and the helper unit's broker probe.
    ModuleStep{"terminal-server bridge", TerminalServerStartUp, TerminalServerShutDown},
    ModuleStep{"shell-command list", StartUpShellExtCommands, ShutDownShellExtCommands},
    ModuleStep{"cursor manager", CursorManagerStartUp, CursorManagerShutDown},
    ModuleStep{"local key stores", LocalKeyStoresStartUp, LocalKeyStoresShutDown},
    ModuleStep{"settings", SettingsModuleStartUp, SettingsModuleShutDown},
    ModuleStep{"service registry", ServiceRegistryStartUp, ServiceRegistryShutDown},
    ModuleStep{"remote service credentials", RemoteCredentialsStartUp, RemoteCredentialsShutDown},
    ModuleStep{"data module", RegisterDataModule, UnregisterDataModule},
};

// How many modules of the list have started, so that shut-down runs exactly theirs.
std::size_t startedModules = 0;

} // namespace

std::span<const ModuleStep> ModuleSteps() {
    return kModuleSteps;
}

void RunStartUpSteps() {
    try {
        for (; startedModules < kModuleSteps.size(); ++startedModules) {
            if (kModuleSteps[startedModules].startUp) {
                kModuleSteps[startedModules].startUp();
            }
        }
    } catch (...) {
        RunShutDownSteps();
        throw;
    }
}

void RunShutDownSteps() {
    while (startedModules > 0) {
        --startedModules;
        if (kModuleSteps[startedModules].shutDown) {
            kModuleSteps[startedModules].shutDown();
        }
    }
}

} // namespace qo
