/*
 * Wires the service registry into the settings and device layers by filling link slots at start-up
 * and clearing them at shut-down. The settings layer then builds every registry over the
 * service-type table. The device layer asks this module for HSM services, either every enabled one
 * matching a set of classes or one found by name. Both look-ups read the services store of the
 * session they are given.
 */
#include "services/catalogue/service_registry_module.h"

#include "common/program_log.h"
#include "core/session/session.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_options.h"
#include "devices/cards/device_service_links.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_registry.h"
#include "services/remote_signing/hsm_services.h"

namespace qo {

namespace {

// Answers an empty list when no classes are asked for, when the session has no services store, or
// when the reloaded store counts no service of those classes. Otherwise it keeps each enabled
// match that is a TQOHSMBaseService.
std::vector<std::shared_ptr<IHsmDeviceService>> HsmCandidates(TQoMemorySession& session,
                                                              const TQOServiceClassArray& classes) {
    std::vector<std::shared_ptr<IHsmDeviceService>> candidates;
    TQOServices* services = session.GetSettingOptions().Services();
    if (classes.empty() || !services) {
        return candidates;
    }
    // The store is reloaded before counting, so both the count and the list reflect its current
    // contents.
    services->Reload();
    WriteLogLine("Services.Count=" + std::to_string(services->Count()));
    if (services->CountOf(classes, true) == 0) {
        return candidates;
    }
    for (const auto& service : services->Items()) {
        if (ServiceMatchesClasses(*service, classes, true) && !service->IsDisabled()) {
            // Only services that hold user credentials can stand for a device.
            if (auto hsm = std::dynamic_pointer_cast<TQOHSMBaseService>(service)) {
                candidates.push_back(std::move(hsm));
            }
        }
    }
    return candidates;
}

std::shared_ptr<IHsmDeviceService> FindHsmService(TQoMemorySession& session, const std::string& name) {
    TQOServices* services = session.GetSettingOptions().Services();
    // A missing store yields nullptr. So does a found service that is not a TQOHSMBaseService.
    return services ? std::dynamic_pointer_cast<TQOHSMBaseService>(services->FindService(name)) : nullptr;
}

} // namespace

void ServiceRegistryStartUp() {
    SettingLinks().CreateServices = [](ISettingSession* session, TStoreKind storeKind) {
        // Every registry is built over the whole service-type table, so any type id listed there
        // can be loaded.
        return std::make_shared<TQOServices>(session, storeKind, ServiceTypeTable());
    };
    DeviceServiceLinks().HsmCandidates = HsmCandidates;
    DeviceServiceLinks().FindHsmService = FindHsmService;
}

void ServiceRegistryShutDown() {
    SettingLinks().CreateServices = nullptr;
    // Assigning a default-constructed value clears both HSM look-ups at once.
    DeviceServiceLinks() = {};
}

} // namespace qo
