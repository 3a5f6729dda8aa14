#pragma once

// The simulated pad of the test tablet SDK plugin (libqotabletsdk.so). The plugin makes tablet objects of the
// SDK's class; the tests script the pad and fire its events through the exports below, which act on the tablet
// object made last. The pad starts connected, with the capabilities {9600, 6000, 1023, 200, 7}.

#include "devices/tablets/tablet_sdk_abi.h"

#include <cstdint>

// The event kinds, in the order of the sink's functions. Kinds with one sample use the first of the two.
enum TestPadEvent : int {
    kPadPenData,
    kPadPenDataOption,
    kPadPenDataEncrypted,
    kPadPenDataEncryptedOption,
    kPadPenDataTimeCountSequence,
    kPadPenDataTimeCountSequenceEncrypted,
};

extern "C" {
// The pad as it starts: connected, the capabilities above, no failure, no read counted, tablets made.
typedef void (*TestPadReset)();
// Whether a pad is connected, and its capability record.
typedef void (*TestPadSetConnected)(int connected);
typedef void (*TestPadSetCapabilities)(const std::int32_t* values, int count);
// A non-empty text makes the connection query and the capability read fail with it as the last error.
typedef void (*TestPadSetFailure)(const char* error);
// How often the capability record was read.
typedef int (*TestPadCapabilityReads)();
// Non-zero: the factory refuses to make tablet objects.
typedef void (*TestPadRefuseTablets)(int refuse);
// Fires an event with the two samples and the two values (options or time counts). Answers QO_TABLET_OK, or
// QO_TABLET_FAILED when the tablet has no sink.
typedef int (*TestPadFire)(int kind, const QoPenData* samples, const std::uint16_t* values);
// The same from a thread of its own, which has ended when the call returns.
typedef int (*TestPadFireOnOtherThread)(int kind, const QoPenData* samples, const std::uint16_t* values);
// As a pad that encrypts its pen data: reads the handler's public exponent and modulus, sends it a fresh session
// key under RSA-OAEP with a leading byte, encrypts the two samples as one AES-256-ECB block, has the handler
// decrypt that block and fires the event with the samples it gave back. Answers QO_TABLET_OK or the first failing
// status (QO_TABLET_FAILED also when the tablet has no handler).
typedef int (*TestPadFireEncrypted)(int kind, const QoPenData* samples, const std::uint16_t* values);
}
