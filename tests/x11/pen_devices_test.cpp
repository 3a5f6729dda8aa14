#include "x11/pen_devices.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

// Which slave pointers the confinement takes off the cursor: pens and touch screens, by their type or by touches
// that land where they are made; mice stay mice, a virtual machine's absolute one and a touchpad included.
TEST(PenDevicesTest, OnlyPensAndTouchScreensAreHeld) {
    struct Case {
        const char* What;
        TPointerDeviceFacts Facts;
        bool Held;
    };
    const auto device = [](const char* type, bool absolute, bool touch = false, bool direct = false) {
        TPointerDeviceFacts facts;
        facts.Id = 7;
        facts.AttachedToMaster = true;
        facts.TypeName = type;
        facts.AbsoluteValuators = absolute;
        facts.TouchClass = touch;
        facts.DirectTouch = direct;
        return facts;
    };
    const Case cases[] = {
        {"relative mouse", device("MOUSE", false), false},
        {"absolute mouse of a virtual machine", device("MOUSE", true), false},
        {"touchpad with dependent touches", device("TOUCHPAD", false, true, false), false},
        {"untyped device with dependent touches", device("", false, true, false), false},
        {"untyped absolute device", device("", true), false},
        {"XTEST pointer", device("", false), false},
        {"tablet", device("TABLET", true), true},
        {"stylus", device("STYLUS", true), true},
        {"eraser", device("ERASER", true), true},
        {"touch screen", device("TOUCHSCREEN", true, true, true), true},
        {"touch", device("TOUCH", true), true},
        {"pad", device("PAD", false), true},
        {"untyped device with direct touches", device("", true, true, true), true},
        {"mouse type with direct touches", device("MOUSE", true, true, true), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPenOrTouchDevice(c.Facts), c.Held) << c.What;
    }
}

} // namespace
} // namespace qo
