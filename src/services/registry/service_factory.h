#pragma once

#include "services/registry/service_types.h"

#include <memory>
#include <span>
#include <string_view>

namespace qo {

// Makes services from the store (by type id) and from code (by class).
class TQOServiceFactory {
public:
    // The class of a type id in a service-type table; ids compare without regard to case, the first row wins.
    // nullptr when no row has it.
    static const ServiceClass* FindClass(std::span<const TServiceInfo> serviceTypes, std::string_view id);

    // A service of the class that the registry's service-type table gives the id, not added by code; empty when
    // the id is in no row.
    static std::shared_ptr<TQOService> CreateFromStore(ISettingSession* session, TQOServices& services,
                                                       std::string_view url, std::string_view id,
                                                       std::string_view name);
    // A service of the info's class, with name and id both the info's name, added by code. Raises
    // QOException for no class or an abstract one.
    static std::shared_ptr<TQOService> CreateFromInfo(ISettingSession* session, TQOServices* services,
                                                      const TServiceInfo& info);
};

} // namespace qo
