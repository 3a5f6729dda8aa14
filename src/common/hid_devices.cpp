/*
 * Answers whether a HID device with a given vendor and product id is attached.
 * TSystemHidDeviceList copies hidapi's linked enumeration into a vector of id pairs and frees the
 * enumeration at once. FindHidDevice walks any IHidDeviceList, so a test can hand it a list of its
 * own, and the two-argument overload builds the system list for one search.
 */
#include "common/hid_devices.h"

#include <hidapi.h>

namespace qo {

namespace {

// Lets unique_ptr hand the enumeration back to hidapi's own free function when the list goes out
// of scope.
struct THidEnumerationDeleter {
    void operator()(hid_device_info* list) const noexcept { hid_free_enumeration(list); }
};

class TSystemHidDeviceList : public IHidDeviceList {
public:
    std::vector<THidDeviceId> Devices() override {
        // hid_enumerate initialises hidapi on first use; vendor and product 0 list every device.
        const std::unique_ptr<hid_device_info, THidEnumerationDeleter> list(hid_enumerate(0, 0));
        std::vector<THidDeviceId> devices;
        for (const hid_device_info* device = list.get(); device; device = device->next) {
            devices.push_back({device->vendor_id, device->product_id});
        }
        return devices;
    }
};

} // namespace

std::unique_ptr<IHidDeviceList> CreateSystemHidDeviceList() {
    return std::make_unique<TSystemHidDeviceList>();
}

THidSearchResult FindHidDevice(std::uint16_t vendorId, std::uint16_t productId, IHidDeviceList& devices) {
    if (vendorId == 0 || productId == 0) {
        return hsNoDevices;
    }
    THidSearchResult result = hsNoDevices;
    for (const THidDeviceId& device : devices.Devices()) {
        if (device.VendorId == vendorId && device.ProductId == productId) {
            return hsFound;
        }
        // An empty list keeps hsNoDevices, while any non-matching device turns it into hsNotFound.
        // With devices {(1,2),(3,4)}, asking for (3,4) returns hsFound on the second device, and
        // asking for (5,6) gives hsNotFound.
        result = hsNotFound;
    }
    return result;
}

THidSearchResult FindHidDevice(std::uint16_t vendorId, std::uint16_t productId) {
    const std::unique_ptr<IHidDeviceList> devices = CreateSystemHidDeviceList();
    return FindHidDevice(vendorId, productId, *devices);
}

} // namespace qo
