#pragma once

#include "devices/device_service_links.h"

#include <functional>
#include <string>
#include <vector>

namespace qo {

class TQoMemorySession;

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

// Where the device selection finds the local key stores, which a later module owns and fills in its start-up
// step (the HSM services come through DeviceServiceLinks).
struct TDeviceSelectionLinks {
    // The display names of the session's local key stores of type 1, refreshed from disk, in list order.
    // Empty: none.
    std::function<std::vector<std::string>(TQoMemorySession&)> LocalKeyStoreNames;
};

TDeviceSelectionLinks& DeviceSelectionLinks();

} // namespace qo
