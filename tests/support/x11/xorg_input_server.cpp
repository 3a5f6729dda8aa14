/*
 * Runs Xorg with the dummy video driver and four inputtest devices. Configuration writes xorg.conf
 * into a temporary folder and puts each device's socket in the same folder. XorgInputServer starts
 * Xorg, takes the display number that -displayfd writes on standard output, then opens one
 * InputTestDevice per socket. Each device first trades versions with the driver. Every action
 * sends its events and then Sync, which blocks until the driver reports them handled. Absolute
 * positions go through AxisValue, which turns pixels into axis units spread over the screen.
 */
#include "support/x11/xorg_input_server.h"

#include "support/file_fixtures.h"

#include <xorg/xf86-input-inputtest-protocol.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace qo::test {

namespace {

// The driver's absolute axes run from 0 to 65535 over the whole screen.
constexpr double kAxisSpan = 65536.0;

// Aims at the centre of the pixel so that scaling back lands inside it: pixel 0 of 1920 gives
// 0.5*65536/1920 ≈ 17.07, and pixel 1919 gives ≈ 65518.9.
double AxisValue(int pixel, int screenSize) {
    return (pixel + 0.5) * kAxisSpan / screenSize;
}

// One mask bit per axis, eight to a byte: axis 1 sets bit 1 of mask[0], axis 9 sets bit 1 of
// mask[1].
void SetValuator(xf86ITValuatorData& valuators, int axis, double value) {
    valuators.mask[axis / 8] |= static_cast<std::uint8_t>(1u << (axis % 8));
    valuators.valuators[axis] = value;
}

// Zeroing clears the valuator mask and every unused field; the header length is the full struct
// size.
template <typename Event> Event MakeEvent(xf86ITEventType type) {
    Event event;
    std::memset(&event, 0, sizeof event);
    event.header.length = sizeof event;
    event.header.type = type;
    return event;
}

xf86ITEventButton ButtonEvent(int button, bool press) {
    auto event = MakeEvent<xf86ITEventButton>(XF86IT_EVENT_BUTTON);
    event.button = button;
    event.is_press = press ? 1 : 0;
    return event;
}

// A short read loops for the rest; end of file or any error (EINTR included) raises.
void ReadExactly(int socket, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(socket, bytes, size);
        if (got <= 0) {
            throw std::runtime_error("the inputtest driver closed its socket");
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

// A mode of the screen's size at about 30 Hz with ordinary blanking: the server keeps the pointer on its CRTCs,
// so one mode must cover the whole screen.
std::string ModeTimings(int width, int height) {
    // For 1920x1080 this gives totals of 2400x1120 and 2400*1120*30/1e6 = 80.64 MHz. Horizontal
    // sync runs 1936 to 2176 and vertical sync 1083 to 1093. The line rate is 33.6 kHz, inside
    // HorizSync, and 30 Hz is inside VertRefresh.
    const int totalWidth = width + width / 4;
    const int totalHeight = height + 40;
    const double clockMHz = totalWidth * static_cast<double>(totalHeight) * 30 / 1e6;
    return std::to_string(clockMHz) + " " + std::to_string(width) + " " + std::to_string(width + 16) + " " +
           std::to_string(width + 16 + width / 8) + " " + std::to_string(totalWidth) + " " + std::to_string(height) +
           " " + std::to_string(height + 3) + " " + std::to_string(height + 13) + " " + std::to_string(totalHeight) +
           " -hsync +vsync";
}

// The configuration: the dummy card with a screen of the size given, and the four devices. Auto-added devices and VT
// switching are off, so the server runs without udev and without a VT.
std::string Configuration(const std::filesystem::path& folder, int width, int height) {
    // The Virtual size equals the mode, so the single mode covers the whole screen.
    std::string text = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
  Option "BlankTime" "0"
  Option "StandbyTime" "0"
  Option "SuspendTime" "0"
  Option "OffTime" "0"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "screen" )" +
                       ModeTimings(width, height) + R"(
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual )" + std::to_string(width) +
                       " " + std::to_string(height) + R"(
    Modes "screen"
  EndSubSection
EndSection
)";
    // Socket is the file name in the folder that the driver listens on and that XorgInputServer
    // later connects to.
    const struct {
        const char* Name;
        const char* Type;
        const char* Socket;
    } devices[] = {{XorgInputServer::kMouseName, "Pointer", "mouse"},
                   {XorgInputServer::kAbsoluteMouseName, "PointerAbsolute", "absolute"},
                   {XorgInputServer::kTouchscreenName, "Touch", "touch"},
                   {XorgInputServer::kPenName, "PointerAbsoluteProximity", "pen"}};
    std::string layout = "Section \"ServerLayout\"\n  Identifier \"layout\"\n  Screen \"screen\"\n";
    for (const auto& device : devices) {
        text += "Section \"InputDevice\"\n  Identifier \"" + std::string(device.Name) +
                "\"\n  Driver \"inputtest\"\n  Option \"DeviceType\" \"" + device.Type +
                "\"\n  Option \"SocketPath\" \"" + (folder / device.Socket).string() + "\"\nEndSection\n";
        // Only the relative mouse is the core pointer; the others send core events through it.
        layout += "  InputDevice \"" + std::string(device.Name) + "\" \"" +
                  (device.Socket == std::string("mouse") ? "CorePointer" : "SendCoreEvents") + "\"\n";
    }
    // The layout section is closed only after each device has been listed in it.
    return text + layout + "EndSection\n";
}

} // namespace

InputTestDevice::InputTestDevice(const std::string& socketPath) : socketPath_(socketPath) {
    Connect();
}

void InputTestDevice::Reconnect() {
    ::close(socket_);
    socket_ = -1;
    Connect();
}

void InputTestDevice::Connect() {
    // SOCK_CLOEXEC keeps the descriptor out of children spawned later.
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path with its terminating NUL, which the memcpy below copies too.
    if (socket_ < 0 || socketPath_.size() >= sizeof address.sun_path) {
        throw std::runtime_error("cannot make a socket for " + socketPath_);
    }
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to the inputtest device at " + socketPath_);
    }
    // The version exchange comes before any event; only the reply's type is checked, not its
    // numbers.
    auto version = MakeEvent<xf86ITEventClientVersion>(XF86IT_EVENT_CLIENT_VERSION);
    version.major = XF86IT_PROTOCOL_VERSION_MAJOR;
    version.minor = XF86IT_PROTOCOL_VERSION_MINOR;
    Send(&version, sizeof version);
    xf86ITResponseServerVersion answer{};
    ReadExactly(socket_, &answer, sizeof answer);
    if (answer.header.type != XF86IT_RESPONSE_SERVER_VERSION) {
        throw std::runtime_error("the inputtest device answered no version");
    }
}

InputTestDevice::~InputTestDevice() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

void InputTestDevice::Send(const void* event, std::size_t size) {
    const auto* bytes = static_cast<const char*>(event);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test.
        const ssize_t sent = ::send(socket_, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            throw std::runtime_error("the inputtest device's socket refused an event");
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

void InputTestDevice::Sync() {
    // The driver sends its finished reply only after handling the events queued before the
    // request.
    auto wait = MakeEvent<xf86ITEventWaitForSync>(XF86IT_EVENT_WAIT_FOR_SYNC);
    Send(&wait, sizeof wait);
    xf86ITResponseSyncFinished done{};
    ReadExactly(socket_, &done, sizeof done);
    if (done.header.type != XF86IT_RESPONSE_SYNC_FINISHED) {
        throw std::runtime_error("the inputtest device did not finish its sync");
    }
}

void InputTestDevice::MoveBy(double dx, double dy) {
    auto motion = MakeEvent<xf86ITEventMotion>(XF86IT_EVENT_MOTION);
    motion.is_absolute = 0;
    // Axes 0 and 1 are x and y; relative deltas are passed unscaled.
    SetValuator(motion.valuators, 0, dx);
    SetValuator(motion.valuators, 1, dy);
    Send(&motion, sizeof motion);
    Sync();
}

void InputTestDevice::MoveTo(int x, int y, int screenWidth, int screenHeight) {
    auto motion = MakeEvent<xf86ITEventMotion>(XF86IT_EVENT_MOTION);
    motion.is_absolute = 1;
    SetValuator(motion.valuators, 0, AxisValue(x, screenWidth));
    SetValuator(motion.valuators, 1, AxisValue(y, screenHeight));
    Send(&motion, sizeof motion);
    Sync();
}

void InputTestDevice::Click(int button) {
    // Press and release go out together, followed by a single sync.
    for (const bool press : {true, false}) {
        const auto event = ButtonEvent(button, press);
        Send(&event, sizeof event);
    }
    Sync();
}

void InputTestDevice::ClickAt(int x, int y, int button, int screenWidth, int screenHeight) {
    for (const bool press : {true, false}) {
        auto event = ButtonEvent(button, press);
        // The position rides on the button events, so no separate motion is needed.
        event.is_absolute = 1;
        SetValuator(event.valuators, 0, AxisValue(x, screenWidth));
        SetValuator(event.valuators, 1, AxisValue(y, screenHeight));
        Send(&event, sizeof event);
    }
    Sync();
}

void InputTestDevice::Tap(int x, int y, int screenWidth, int screenHeight) {
    // XI_TouchBegin and XI_TouchEnd of the XInput protocol.
    constexpr std::uint32_t kTouchBegin = 18;
    constexpr std::uint32_t kTouchEnd = 20;
    for (const std::uint32_t type : {kTouchBegin, kTouchEnd}) {
        auto touch = MakeEvent<xf86ITEventTouch>(XF86IT_EVENT_TOUCH);
        // The same touch id on begin and end lets the server pair them as one touch.
        touch.touchid = 1;
        touch.touch_type = type;
        SetValuator(touch.valuators, 0, AxisValue(x, screenWidth));
        SetValuator(touch.valuators, 1, AxisValue(y, screenHeight));
        Send(&touch, sizeof touch);
    }
    Sync();
}

XorgInputServer::XorgInputServer(int width, int height) : width_(width), height_(height) {
    // folder_ is declared first, so the directory exists before anything is written to it.
    const std::filesystem::path folder = folder_.Path();
    WriteFileBytes(folder / "xorg.conf", Configuration(folder, width, height));
    // An empty -configdir keeps drop-in configuration from outside the folder out of the server.
    std::filesystem::create_directories(folder / "xorg.conf.d");
    // -displayfd: the server picks a free display and writes its number once it accepts connections.
    // -novtswitch -sharevts: no VT of its own, as on a machine without a console (CI's).
    server_ = std::make_unique<SpawnedChild>(
        std::vector<std::string>{"Xorg", "-config", (folder / "xorg.conf").string(), "-configdir",
                                 (folder / "xorg.conf.d").string(), "-logfile", (folder / "Xorg.log").string(),
                                 "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"},
        (folder / "Xorg.err").string());
    std::string line;
    const bool named = server_->ReadLine(line);
    server_->CloseOutput();
    // Only a non-empty, all-digit line counts: "2" becomes ":2".
    if (!named || line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("Xorg ended before it named its display: " + ReadFileBytes(folder / "Xorg.log"));
    }
    displayName_ = ":" + line;
    // Devices connect only after the server has named its display, that is, once it accepts
    // connections.
    mouse_ = std::make_unique<InputTestDevice>((folder / "mouse").string());
    absoluteMouse_ = std::make_unique<InputTestDevice>((folder / "absolute").string());
    touchscreen_ = std::make_unique<InputTestDevice>((folder / "touch").string());
    pen_ = std::make_unique<InputTestDevice>((folder / "pen").string());
}

} // namespace qo::test
