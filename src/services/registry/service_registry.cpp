/*
 * Keeps the session's list of remote services: the services loaded from a services store (an ini
 * file or a registry key) plus the services that code registers. The constructor picks the store
 * and loads it. LoadServices can run again to drop the loaded services and read the store afresh
 * while keeping the code-added ones, which therefore sit ahead of the loaded ones. Lookup,
 * counting and class filtering all walk the same items_ vector.
 */
#include "services/registry/service_registry.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/session_environment.h"
#include "common/start_up_values.h"
#include "common/text_utils.h"
#include "services/registry/service.h"
#include "services/registry/service_factory.h"

#include <algorithm>

namespace qo {

namespace {

constexpr std::string_view kServicesIniFile = "Services.ini";
constexpr std::string_view kServicesKey = "Services";

} // namespace

// storeFile_ starts as an ini store with an empty path. SelectStore must run before LoadServices,
// which reads nothing while storeConfigured_ is false.
TQOServices::TQOServices(ISettingSession* session, TStoreKind storeKind, std::span<const TServiceInfo> serviceTypes)
    : storeFile_(TRegIniStore::Ini({})), session_(session), storeKind_(storeKind), serviceTypes_(serviceTypes) {
    SelectStore(storeKind);
    LoadServices();
}

TQOServices::~TQOServices() {
    // A service still held elsewhere outlives the registry: it then reads its parameters only.
    for (const auto& service : items_) {
        service->services_ = nullptr;
    }
}

void TQOServices::SelectStore(TStoreKind kind) {
    switch (kind) {
    case skIniFile:
        storeFile_ = TRegIniStore::Ini(ProgramFolder() + std::string(kServicesIniFile));
        storeConfigured_ = true;
        break;
    case skSharedRegistry:
    case skProgramRegistry: // the per-program settings store does not move the services store
        storeFile_ = TRegIniStore::Registry(SettingsRoot(), JoinKeyPath(kProductKeyPath, kServicesKey));
        storeConfigured_ = true;
        break;
    }
}

bool TQOServices::IsStoreWritable() const {
    // For the ini store the answer depends on the file's access at the time of the call; for a
    // registry kind it depends only on whether SelectStore matched the kind.
    if (storeKind_ == skIniFile) {
        return HasWriteAccess(storeFile_.Path());
    }
    return storeConfigured_;
}

void TQOServices::PurgeLoaded() {
    std::erase_if(items_, [](const std::shared_ptr<TQOService>& service) { return !service->AddedByCode(); });
}

void TQOServices::LoadServices() {
    PurgeLoaded();
    if (!storeConfigured_) {
        return;
    }
    // Services read before a failure stay in items_. Only QOException is caught here.
    try {
        // Each section is one service named after the section. A section whose Id has no row in
        // the type table is skipped without a log line.
        for (const std::string& section : storeFile_.ReadSections()) {
            const std::string id = storeFile_.ReadString(section, "Id", "");
            const std::string url = storeFile_.ReadString(section, "Url", "");
            if (auto service = TQOServiceFactory::CreateFromStore(session_, *this, url, id, section)) {
                items_.push_back(std::move(service));
            }
        }
    } catch (const QOException& e) {
        // A damaged services store leaves the session without the services it could not read.
        WriteLogLine("TQOServices.LoadServices - the services store could not be read: " + std::string(e.what()));
    }
}

std::shared_ptr<TQOService> TQOServices::FindService(std::string_view name, bool addedByCodeOnly) const {
    for (const auto& service : items_) {
        if (SameText(service->Name(), name) && (!addedByCodeOnly || service->AddedByCode())) {
            return service;
        }
    }
    return nullptr;
}

std::shared_ptr<TQOService> TQOServices::AddService(const TServiceInfo& info) {
    // The check also covers services loaded from the store, so code cannot shadow a stored name.
    if (FindService(info.Name, false)) {
        WriteLogLine("TQOServices.AddService - the registry already holds a service named \"" + std::string(info.Name) +
                     "\"; nothing added");
        return nullptr;
    }
    // CreateFromInfo throws for a class without Create, and in that case nothing is appended.
    auto service = TQOServiceFactory::CreateFromInfo(session_, this, info);
    items_.push_back(service);
    return service;
}

int TQOServices::CountOf(const TQOServiceClassArray& classes, bool enabledOnly) const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [&](const auto& service) {
        // Passing true as the default makes an empty filter count every service, so Count() equals
        // items_.size().
        return ServiceMatchesClasses(*service, classes, true) && (!enabledOnly || !service->IsDisabled());
    }));
}

bool ServiceMatchesClasses(const TQOService& service, const TQOServiceClassArray& classes, bool defaultValue) {
    if (classes.empty()) {
        return defaultValue;
    }
    return std::any_of(classes.begin(), classes.end(), [&](const ServiceClass* serviceClass) {
        // Null entries never match. InheritsFrom walks the Parent chain from the service's class,
        // so a base class in the filter matches all of its descendants.
        return serviceClass && service.InheritsFrom(*serviceClass);
    });
}

} // namespace qo
