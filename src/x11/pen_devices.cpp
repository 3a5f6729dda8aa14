/*
 * Lists the X server's slave pointer devices and tells which of them are pens or touch screens.
 * QueryPointerDevices first builds an id-to-name map from the XInput 1 device list. It then walks
 * the XInput 2 list, reading each device's valuator and touch classes and taking its type name
 * from the map by id. IsPenOrTouchDevice then judges one such record by its direct-touch mode or
 * its type name.
 */
#include "x11/pen_devices.h"

#include "x11/x11_requests.h"

#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <map>
#include <string_view>

namespace qo {

namespace {

// The XInput device types of pen and touch devices: the generic ones drivers give and the older specific ones.
constexpr std::array<std::string_view, 6> kPenTypes = {"TABLET", "STYLUS", "ERASER", "TOUCHSCREEN", "TOUCH", "PAD"};

// The XInput 1 type names of the devices, by id (XInput 2 lists no types).
std::map<int, std::string> DeviceTypeNames(Display* display) {
    std::map<int, std::string> names;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    for (int i = 0; i < count; ++i) {
        // XInput 1 and XInput 2 number the same device alike, so the id is what joins the two
        // lists.
        names[static_cast<int>(devices[i].id)] = AtomName(display, devices[i].type);
    }
    // A failed listing leaves the count at zero, so the loop above does nothing and only a list
    // actually returned is freed.
    if (devices) {
        XFreeDeviceList(devices);
    }
    return names;
}

} // namespace

bool IsPenOrTouchDevice(const TPointerDeviceFacts& device) {
    if (device.DirectTouch) {
        return true;
    }
    // Names compare exactly, case included, so a type name spelt otherwise matches none.
    for (const std::string_view type : kPenTypes) {
        if (device.TypeName == type) {
            return true;
        }
    }
    return false;
}

std::vector<TPointerDeviceFacts> QueryPointerDevices(Display* display) {
    std::vector<TPointerDeviceFacts> pointers;
    const std::map<int, std::string> typeNames = DeviceTypeNames(display);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = devices[i];
        // Master devices and attached slave keyboards are skipped.
        if (device.use != XISlavePointer && device.use != XIFloatingSlave) {
            continue;
        }
        TPointerDeviceFacts facts;
        facts.Id = device.deviceid;
        facts.AttachedToMaster = device.use == XISlavePointer;
        facts.Enabled = device.enabled;
        for (int c = 0; c < device.num_classes; ++c) {
            const XIAnyClassInfo* info = device.classes[c];
            if (info->type == XIValuatorClass) {
                // One absolute valuator is enough: a relative one met later does not clear the
                // flag.
                facts.AbsoluteValuators = facts.AbsoluteValuators ||
                                          reinterpret_cast<const XIValuatorClassInfo*>(info)->mode == XIModeAbsolute;
            } else if (info->type == XITouchClass) {
                facts.TouchClass = true;
                facts.DirectTouch = reinterpret_cast<const XITouchClassInfo*>(info)->mode == XIDirectTouch;
            }
        }
        // A device missing from the XInput 1 list keeps an empty name, so only a direct touch
        // class can make it a pen.
        if (const auto it = typeNames.find(device.deviceid); it != typeNames.end()) {
            facts.TypeName = it->second;
        }
        pointers.push_back(std::move(facts));
    }
    if (devices) {
        XIFreeDeviceInfo(devices);
    }
    return pointers;
}

} // namespace qo
