/*
 * Turns a type id or a code registration into a service object by looking up a ServiceClass and
 * calling its Create function with a TServiceSetup. The registry calls CreateFromStore while it
 * reads its store and CreateFromInfo when code adds a service.
 */
#include "services/registry/service_factory.h"

#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "services/registry/service_registry.h"

namespace qo {

const ServiceClass* TQOServiceFactory::FindClass(std::span<const TServiceInfo> serviceTypes, std::string_view id) {
    // The scan runs in table order, so when two rows share an id the earlier row wins.
    for (const TServiceInfo& row : serviceTypes) {
        if (SameText(row.Name, id)) {
            return row.ServiceClass;
        }
    }
    return nullptr;
}

std::shared_ptr<TQOService> TQOServiceFactory::CreateFromStore(ISettingSession* session, TQOServices& services,
                                                               std::string_view url, std::string_view id,
                                                               std::string_view name) {
    const ServiceClass* serviceClass = FindClass(services.ServiceTypes(), id);
    if (!serviceClass) {
        return nullptr;
    }
    // The store's section name becomes the service name, and AddedByCode false marks the service
    // as one that PurgeLoaded drops.
    return serviceClass->Create(
        TServiceSetup{session, &services, std::string(name), std::string(id), std::string(url), false});
}

std::shared_ptr<TQOService> TQOServiceFactory::CreateFromInfo(ISettingSession* session, TQOServices* services,
                                                              const TServiceInfo& info) {
    if (!info.ServiceClass || !info.ServiceClass->Create) {
        throw QOException("The service \"" + std::string(info.Name) + "\" has no class that can be made");
    }
    return info.ServiceClass->Create(
        TServiceSetup{session, services, std::string(info.Name), std::string(info.Name), std::string(info.Url), true});
}

} // namespace qo
