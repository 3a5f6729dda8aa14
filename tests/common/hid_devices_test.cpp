/*
 * Tests FindHidDevice against a fake device list that counts how often it is asked, and once
 * against the system's own list.
 */
#include "common/hid_devices.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

class TFakeHidDeviceList : public IHidDeviceList {
public:
    explicit TFakeHidDeviceList(std::vector<THidDeviceId> devices) : devices_(std::move(devices)) {}
    std::vector<THidDeviceId> Devices() override {
        ++listings;
        return devices_;
    }
    int listings = 0;

private:
    std::vector<THidDeviceId> devices_;
};

// A match needs both the vendor and the product id. An empty list answers hsNoDevices, and a
// non-empty list with no match answers hsNotFound.
TEST(HidDevicesTest, AnswersByWhatIsAttached) {
    const struct {
        const char* name;
        std::vector<THidDeviceId> attached;
        std::uint16_t vendor;
        std::uint16_t product;
        THidSearchResult result;
    } cases[] = {
        {"nothing attached", {}, 0x056a, 0x00a5, hsNoDevices},
        {"others attached", {{0x046d, 0xc077}, {0x056a, 0x00a6}}, 0x056a, 0x00a5, hsNotFound},
        {"match after others", {{0x046d, 0xc077}, {0x056a, 0x00a5}}, 0x056a, 0x00a5, hsFound},
        {"product id alone", {{0x1234, 0x00a5}}, 0x056a, 0x00a5, hsNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeHidDeviceList devices(c.attached);
        EXPECT_EQ(FindHidDevice(c.vendor, c.product, devices), c.result);
    }
}

// A zero vendor or product id answers hsNoDevices before the list is read, even when attached
// devices carry that zero id.
TEST(HidDevicesTest, ZeroIdsAnswerWithoutListing) {
    TFakeHidDeviceList devices({{0, 0x00a5}, {0x056a, 0}});
    EXPECT_EQ(FindHidDevice(0, 0x00a5, devices), hsNoDevices);
    EXPECT_EQ(FindHidDevice(0x056a, 0, devices), hsNoDevices);
    EXPECT_EQ(devices.listings, 0);
}

TEST(HidDevicesTest, SystemListAnswersWithoutFailing) {
    // The machine may have any devices or none; the call itself must work.
    const THidSearchResult result = FindHidDevice(0xffff, 0xfffe);
    EXPECT_TRUE(result == hsNoDevices || result == hsNotFound);
}

} // namespace
} // namespace qo
