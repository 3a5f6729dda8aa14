#pragma once

// Which of the X server's pointer devices are pens or touch screens: the devices that the confinement keeps
// from driving the cursor.

#include <string>
#include <vector>

struct _XDisplay;

namespace qo {

// What the server tells of one slave pointer device.
struct TPointerDeviceFacts {
    int Id = 0;
    bool AttachedToMaster = false; // a floating device drives no cursor
    bool AbsoluteValuators = false;
    bool TouchClass = false;
    std::string TypeName; // the XInput type atom's name, such as "MOUSE" or "STYLUS"
};

// A device with absolute valuators, a touch class, or a stylus, eraser or touch type.
bool IsPenOrTouchDevice(const TPointerDeviceFacts& device);

// The slave pointer devices of the server, attached or floating (XInput 2.2).
std::vector<TPointerDeviceFacts> QueryPointerDevices(_XDisplay* display);

} // namespace qo
