// A stand-in for the older pad library: the entry points the program binds, as plain C functions. Only
// "isConnected" does something: it answers what the test set through StubSetConnected (connected at first).
// Built with QOCA_STU_STUB_WITHOUT_IS_ENCRYPTED it lacks "IsEncrypted", as an incompatible library would.

#define QOCA_STU_EXPORT extern "C" __attribute__((visibility("default")))
#define QOCA_STU_ENTRY_POINT(name)                                                                                     \
    QOCA_STU_EXPORT void name() {}

namespace {
int connected = 1;
}

QOCA_STU_EXPORT int isConnected() {
    return connected;
}

QOCA_STU_EXPORT void StubSetConnected(int value) {
    connected = value;
}

QOCA_STU_ENTRY_POINT(onCDllReceive)
QOCA_STU_ENTRY_POINT(setImage)
QOCA_STU_ENTRY_POINT(Connect)
QOCA_STU_ENTRY_POINT(GetModelNumber)
QOCA_STU_ENTRY_POINT(listDevices)
QOCA_STU_ENTRY_POINT(ConnectByUid)
QOCA_STU_ENTRY_POINT(BeginCapture)
QOCA_STU_ENTRY_POINT(EndCapture)
QOCA_STU_ENTRY_POINT(GetUID)
QOCA_STU_ENTRY_POINT(ClearScreen)
QOCA_STU_ENTRY_POINT(onCDllCallback_ext)
QOCA_STU_ENTRY_POINT(Disconnect)
QOCA_STU_ENTRY_POINT(GetCapabilities)
QOCA_STU_ENTRY_POINT(setInkingMode)
QOCA_STU_ENTRY_POINT(SetUID)
QOCA_STU_ENTRY_POINT(enableTimecount)
QOCA_STU_ENTRY_POINT(disableTimecount)
QOCA_STU_ENTRY_POINT(setHandwritingArea)
QOCA_STU_ENTRY_POINT(setnoZImage)
QOCA_STU_ENTRY_POINT(setZImage)
QOCA_STU_ENTRY_POINT(GetBacklightBrightness)
QOCA_STU_ENTRY_POINT(SetBacklightBrightness)
QOCA_STU_ENTRY_POINT(GetPenProperties)
QOCA_STU_ENTRY_POINT(SetPenProperties)
QOCA_STU_ENTRY_POINT(SetClearScreenColour)
QOCA_STU_ENTRY_POINT(GetClearScreenColour)
#ifndef QOCA_STU_STUB_WITHOUT_IS_ENCRYPTED
QOCA_STU_ENTRY_POINT(IsEncrypted)
#endif
