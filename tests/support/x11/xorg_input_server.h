#pragma once

#include "support/spawned_child.h"
#include "support/temp_environment.h"

#include <string>

namespace qo::test {

// One input device of the X server's "inputtest" driver, driven through the socket the driver made for it.
// Every call returns once the server has handled the events sent (the driver's sync), so what the device did
// shows in the server's answers from then on. Raises std::runtime_error when the socket fails.
class InputTestDevice {
public:
    explicit InputTestDevice(const std::string& socketPath);
    ~InputTestDevice();
    InputTestDevice(const InputTestDevice&) = delete;
    InputTestDevice& operator=(const InputTestDevice&) = delete;

    // One relative motion event (a mouse).
    void MoveBy(double dx, double dy);
    // One absolute motion event to a pixel of a screen of the size given (an absolute mouse or a pen): the
    // device's axes span the screen.
    void MoveTo(int x, int y, int screenWidth, int screenHeight);
    // A button pressed and released where the device is.
    void Click(int button);
    // A button pressed and released at a pixel of a screen of the size given, the position carried by the button
    // events themselves (an absolute mouse).
    void ClickAt(int x, int y, int button, int screenWidth, int screenHeight);
    // A touch put down at the pixel, and lifted again (a touch screen).
    void Tap(int x, int y, int screenWidth, int screenHeight);

    // Connects again: the driver drops the connection when the server disables the device.
    void Reconnect();

private:
    void Connect();
    void Send(const void* event, std::size_t size);
    void Sync();

    std::string socketPath_;
    int socket_ = -1;
};

// Xorg with the dummy video driver and real input devices of its own configuration: a relative mouse (the
// core pointer), an absolute mouse (type MOUSE with absolute axes, as a virtual machine's), a touch screen and a
// pen tablet, each an "inputtest" device. No device is added automatically. The server listens on a display it
// finds free, keeps its state when the last client goes, has a screen of the size given, and is stopped by its pid
// with the object. Starts as root without a VT (it neither switches nor needs one). Raises std::runtime_error
// when Xorg cannot start.
class XorgInputServer {
public:
    XorgInputServer(int width, int height);

    // ":<number>"
    const std::string& DisplayName() const { return displayName_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The devices' names as the server lists them.
    static constexpr const char* kMouseName = "test mouse";
    static constexpr const char* kAbsoluteMouseName = "test absolute mouse";
    static constexpr const char* kTouchscreenName = "test touchscreen";
    static constexpr const char* kPenName = "test pen";

    InputTestDevice& Mouse() { return *mouse_; }
    InputTestDevice& AbsoluteMouse() { return *absoluteMouse_; }
    InputTestDevice& Touchscreen() { return *touchscreen_; }
    InputTestDevice& Pen() { return *pen_; }

private:
    TempDir folder_;
    int width_;
    int height_;
    std::unique_ptr<SpawnedChild> server_;
    std::string displayName_;
    std::unique_ptr<InputTestDevice> mouse_;
    std::unique_ptr<InputTestDevice> absoluteMouse_;
    std::unique_ptr<InputTestDevice> touchscreen_;
    std::unique_ptr<InputTestDevice> pen_;
};

} // namespace qo::test
