/*
 * Builds a device filter from the caller's flags and a copy of the service classes, and tells
 * whether the filter lists any service.
 */
#include "devices/cards/card_reader_filter.h"

namespace qo {

TCardReaderFilter MakeCardReaderFilter(const TQOServiceClassArray& classes, bool smartCard, bool localStorage,
                                       bool fileSystem, bool winStorage) {
    TCardReaderFilter filter;
    filter.Services = classes;
    filter.SmartCard = smartCard;
    filter.LocalStorage = localStorage;
    filter.FileSystem = fileSystem;
    filter.WinStorage = winStorage;
    return filter;
}

bool IsCardReaderFilterServicesEmpty(const TCardReaderFilter& filter) {
    return filter.Services.empty();
}

} // namespace qo
