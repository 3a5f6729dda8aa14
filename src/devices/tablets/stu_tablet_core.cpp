/*
 * Holds one process-wide state for the older pad library behind a single mutex. LoadSTUTabletCore
 * forgets any earlier load, loads the library by name, then looks up every name in kEntryPoints
 * into a parallel array of addresses, and the status records how far that got. UnloadSTUTabletCore
 * and STUTabletCoreStatus reset or read the same state under the same lock.
 * STUTabletCoreIsConnected calls the bound "isConnected" only while the status is wstuReady, so an
 * address from a failed or partial binding is never called.
 */
#include "devices/tablets/stu_tablet_core.h"

#include "common/plugin_loader.h"
#include "common/program_log.h"
#include "common/qo_exception.h"

#include <array>
#include <memory>
#include <mutex>

namespace qo {

namespace {

// The entry points a library must have, bound in this order.
constexpr std::array kEntryPoints = {
    "isConnected",
    "onCDllReceive",
    "setImage",
    "Connect",
    "GetModelNumber",
    "listDevices",
    "ConnectByUid",
    "BeginCapture",
    "EndCapture",
    "GetUID",
    "ClearScreen",
    "onCDllCallback_ext",
    "Disconnect",
    "GetCapabilities",
    "setInkingMode",
    "SetUID",
    "enableTimecount",
    "disableTimecount",
    "setHandwritingArea",
    "setnoZImage",
    "setZImage",
    "GetBacklightBrightness",
    "SetBacklightBrightness",
    "GetPenProperties",
    "SetPenProperties",
    "SetClearScreenColour",
    "GetClearScreenColour",
    "IsEncrypted",
};
// Pins the count of entry points, so adding or dropping a name must be a deliberate change here
// too.
static_assert(kEntryPoints.size() == 28);
// Index of "isConnected" in kEntryPoints; it must move with that name if the list is reordered, or
// the wrong entry point is called.
constexpr std::size_t kIsConnected = 0;

using IsConnectedFunction = int (*)();

// The lock guards every field; entryPoints[i] is the address bound for kEntryPoints[i], or nullptr
// when unbound.
struct TLibraryState {
    std::mutex lock;
    std::shared_ptr<TPluginLibrary> library;
    std::array<void*, kEntryPoints.size()> entryPoints{};
    TWacomSTUStatus status = wstuUndefined;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
TLibraryState& State() {
    static TLibraryState state;
    return state;
}

// Returns the state to "nothing loaded"; every load starts here, so a failed load leaves no stale
// addresses behind.
void Forget(TLibraryState& state) {
    state.library.reset();
    state.entryPoints.fill(nullptr);
    state.status = wstuUndefined;
}

} // namespace

TWacomSTUStatus LoadSTUTabletCore(const std::string& path) {
    TLibraryState& state = State();
    const std::lock_guard lock(state.lock);
    Forget(state);
    std::string name = path;
    if (name.empty()) {
        name = kSTUTabletCoreLibrary;
        WriteLogLine("Wacom SDK : " + name);
    }
    try {
        state.library = TPluginLibrary::Load(name);
    } catch (const QOException& error) {
        // The loader's text (the name refused, not found, or the system's reason) stands for the error code.
        WriteLogLine(std::string("Wacom SDK Load ErrorCode: ") + error.what());
        WriteLogLine(std::string("Wacom SDK GWacomSTU_Handle=0 LastError: ") + error.what());
        // The entry points stay null after Forget, and with a status other than wstuReady none of
        // them is called.
        state.status = wstuMissing;
        return state.status;
    }
    // The library has no handle here: its path tells which one was loaded.
    WriteLogLine("Wacom SDK GWacomSTU_Handle= " + state.library->Path());
    state.status = wstuReady;
    // The loop keeps binding after a missing name, so every present address is filled and the
    // status ends wstuIncompatible if any one is absent.
    for (std::size_t i = 0; i < kEntryPoints.size(); ++i) {
        state.entryPoints[i] = state.library->Symbol(kEntryPoints[i]);
        if (!state.entryPoints[i]) {
            state.status = wstuIncompatible;
        }
    }
    return state.status;
}

void UnloadSTUTabletCore() {
    TLibraryState& state = State();
    const std::lock_guard lock(state.lock);
    Forget(state);
}

TWacomSTUStatus STUTabletCoreStatus() {
    TLibraryState& state = State();
    const std::lock_guard lock(state.lock);
    return state.status;
}

bool STUTabletCoreIsConnected() {
    TLibraryState& state = State();
    const std::lock_guard lock(state.lock);
    if (state.status != wstuReady) {
        return false;
    }
    // The lock is held during the call, so a load or unload cannot swap the library out while it
    // runs; any nonzero return counts as connected.
    return reinterpret_cast<IsConnectedFunction>(state.entryPoints[kIsConnected])() != 0;
}

} // namespace qo
