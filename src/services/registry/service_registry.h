#pragma once

#include "core/settings/setting_store.h"
#include "services/registry/service_types.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

// The session's registry of remote services, made with the session's settings and in the same store kind.
// It loads one service per section of the services store whose type id is in the service-type table it is made
// with, and keeps the services that code adds. The services store is "Services.ini" in the program folder for an
// ini settings store, else the key Services below the product key of the settings root.
//
// The registry holds its services by std::shared_ptr: reloading drops only its own references, so a
// service that a device session or a window holds stays valid.
class TQOServices {
public:
    // The rows of serviceTypes must outlive the registry. The program's table, which names every kind of service,
    // is the catalogue's (services/catalogue/service_type_table.h): the registry stands below the kinds.
    TQOServices(ISettingSession* session, TStoreKind storeKind, std::span<const TServiceInfo> serviceTypes);
    ~TQOServices();
    TQOServices(const TQOServices&) = delete;
    TQOServices& operator=(const TQOServices&) = delete;

    ISettingSession* Session() const { return session_; }
    TStoreKind StoreKind() const { return storeKind_; }
    std::span<const TServiceInfo> ServiceTypes() const { return serviceTypes_; }

    // Whether a write to the services store may happen: for the ini store, write access to an existing
    // "Services.ini"; for the registry, true.
    bool IsStoreWritable() const;
    // Drops the services loaded from the store and loads them again; services added by code stay first.
    void LoadServices();
    void Reload() { LoadServices(); }
    void PurgeLoaded();

    // The first service, in list order, of that name (any letter case), disabled ones included.
    std::shared_ptr<TQOService> FindService(std::string_view name, bool addedByCodeOnly = false) const;
    // Registers a service by code. A name that the registry already holds adds nothing and answers empty.
    std::shared_ptr<TQOService> AddService(const TServiceInfo& info);
    // The services that belong to one of the classes (all for an empty filter), only the enabled ones
    // with enabledOnly.
    int CountOf(const TQOServiceClassArray& classes, bool enabledOnly) const;
    int Count() const { return CountOf({}, false); }
    const std::shared_ptr<TQOService>& GetItem(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const std::vector<std::shared_ptr<TQOService>>& Items() const { return items_; }

    // A new reader and writer of the services store, for one read or write.
    TRegIniStore NewStoreFile() const { return storeFile_; }

private:
    void SelectStore(TStoreKind kind);

    TRegIniStore storeFile_;
    std::vector<std::shared_ptr<TQOService>> items_;
    ISettingSession* session_;
    TStoreKind storeKind_;
    std::span<const TServiceInfo> serviceTypes_;
    bool storeConfigured_ = false;
};

// defaultValue for an empty filter; otherwise whether the service is of one of the classes or derived from one.
bool ServiceMatchesClasses(const TQOService& service, const TQOServiceClassArray& classes, bool defaultValue);

} // namespace qo
