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
    bool AttachedToMaster = false;  // a floating device drives no cursor
    bool Enabled = true;            // a disabled device sends nothing and cannot be grabbed
    bool AbsoluteValuators = false; // a tablet, a touch screen, or a mouse that reports where it is (a VM's)
    bool TouchClass = false;
    bool DirectTouch = false; // a touch screen's touches; a touchpad's are dependent
    std::string TypeName;     // the XInput type atom's name, such as "MOUSE" or "STYLUS"
};

// A pen or touch screen: a device of a pen, tablet or touch-screen type, or one whose touches land where they
// are made. Absolute valuators alone make no pen: a virtual machine's mouse has them and must keep working.
bool IsPenOrTouchDevice(const TPointerDeviceFacts& device);

// The slave pointer devices of the server, attached or floating (XInput 2.2).
std::vector<TPointerDeviceFacts> QueryPointerDevices(_XDisplay* display);

} // namespace qo
