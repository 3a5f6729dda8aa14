#pragma once

#include "devices/cards/device_service_links.h"

namespace qo {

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

} // namespace qo
