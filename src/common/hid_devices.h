#pragma once

// Whether a USB HID device (a signature tablet) is attached, by its vendor and product ids.

#include <cstdint>
#include <memory>
#include <vector>

namespace qo {

struct THidDeviceId {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
};

// The HID devices attached now, in the system's order.
class IHidDeviceList {
public:
    virtual ~IHidDeviceList() = default;
    virtual std::vector<THidDeviceId> Devices() = 0;
};

// The system's list, through hidapi (hidraw).
std::unique_ptr<IHidDeviceList> CreateSystemHidDeviceList();

enum THidSearchResult : int {
    hsNoDevices = 0, // no HID device attached, or an id of 0 asked for
    hsFound = 1,     // a device with both ids is attached
    hsNotFound = 2,  // HID devices are attached, none with both ids
};

// Walks the list in order; the first device with both ids ends the walk. An id of 0 answers hsNoDevices
// without listing anything.
THidSearchResult FindHidDevice(std::uint16_t vendorId, std::uint16_t productId, IHidDeviceList& devices);
THidSearchResult FindHidDevice(std::uint16_t vendorId, std::uint16_t productId);

} // namespace qo
