#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qo {

class TQoMemorySession;
struct ServiceClass; // a service-class descriptor of the service registry

// The service classes whose remote HSM services a device selection offers.
using TQOServiceClassArray = std::vector<const ServiceClass*>;

// The kinds of device that one selection may offer.
struct TCardReaderFilter {
    bool LocalStorage = false;     // local key stores of type 1
    bool FileSystem = false;       // the certificate-file pseudo device
    TQOServiceClassArray Services; // empty offers no service
    bool WinStorage = false;       // the user's certificate store (also needs "Expert"/"WinCertStorageActive")
    bool SmartCard = false;        // smart cards and tokens
};

TCardReaderFilter MakeCardReaderFilter(const TQOServiceClassArray& classes, bool smartCard, bool localStorage,
                                       bool fileSystem, bool winStorage);
bool IsCardReaderFilterServicesEmpty(const TCardReaderFilter& filter);

// Where the device selection finds the candidates that later modules own; each module fills its link in its
// start-up step.
struct TDeviceSelectionLinks {
    // The remote HSM services offered for these classes: the session's service registry reloaded from the
    // services store, "Services.Count=" logged, then the names of the services that are instances of one of
    // the classes and not disabled, in registry order. Empty: none.
    std::function<std::vector<std::string>(TQoMemorySession&, const TQOServiceClassArray&)> HsmServiceNames;
    // The display names of the session's local key stores of type 1, refreshed from disk, in list order.
    // Empty: none.
    std::function<std::vector<std::string>(TQoMemorySession&)> LocalKeyStoreNames;
};

TDeviceSelectionLinks& DeviceSelectionLinks();

} // namespace qo
