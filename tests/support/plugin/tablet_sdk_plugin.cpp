/*
 * Simulates a signature pad behind the tablet SDK plugin ABI. Tablet objects made by
 * QoPluginCreateObject share one global Pad state set through the QoTestPad exports. The function
 * table answers connection and capability queries from that state and stores each object's event
 * sink and encryption handler. Fire delivers pen events to the most recently created tablet's
 * sink. FireEncrypted first plays the pad's side of the key exchange against that tablet's
 * handler, then fires the samples the handler decrypted, so events arrive only when the handler's
 * exchange and decryption work end to end.
 */
#include "support/plugin/tablet_sdk_plugin.h"

#include "support/pad_crypto.h"

#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <exception>
#include <list>
#include <string>
#include <thread>
#include <vector>

#define QOCA_PAD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Tablet reinterprets the object pointer as the whole TabletObject, so base must stay the first
// member.
struct TabletObject {
    QoPluginObject base;
    QoTabletEventSink sink{};
    bool hasSink = false;
    QoPluginObject* handler = nullptr;
    std::string lastError;
};

// These defaults are what QoTestPadReset restores; capabilityReads counts every read, including
// failed ones.
struct Pad {
    int connected = 1;
    std::vector<std::int32_t> capabilities = {9600, 6000, 1023, 200, 7};
    std::string failure;
    int capabilityReads = 0;
    bool refuseTablets = false;
};

Pad pad;
std::list<TabletObject> tablets; // a list keeps the objects' addresses stable

TabletObject& Tablet(QoPluginObject* self) {
    return *reinterpret_cast<TabletObject*>(self);
}

// The text is stored on the tablet for the last-error entry to return, and the failure status is
// returned.
int Fail(TabletObject& tablet, const std::string& error) {
    tablet.lastError = error;
    return QO_TABLET_FAILED;
}

// Entries follow QoTabletFunctions order: release, connection state, capabilities, event sink,
// encryption handler, last error.
const QoTabletFunctions kFunctions = {
    {[](QoPluginObject* self) {
        tablets.remove_if([self](const TabletObject& t) { return &t.base == self; });
    }},
    [](QoPluginObject* self, int* connected) {
        // A non-empty failure string makes the query fail with that text instead of answering.
        if (!pad.failure.empty()) {
            return Fail(Tablet(self), pad.failure);
        }
        *connected = pad.connected;
        return QO_TABLET_OK;
    },
    [](QoPluginObject* self, std::int32_t* values, int count) {
        ++pad.capabilityReads;
        if (!pad.failure.empty()) {
            return Fail(Tablet(self), pad.failure);
        }
        // Slots past the configured values are filled with 0, so asking for 7 of the 5 defaults
        // gives 9600, 6000, 1023, 200, 7, 0, 0; values must hold count entries.
        for (int i = 0; i < count; ++i) {
            values[i] = i < static_cast<int>(pad.capabilities.size()) ? pad.capabilities[i] : 0;
        }
        return QO_TABLET_OK;
    },
    [](QoPluginObject* self, const QoTabletEventSink* sink) {
        TabletObject& tablet = Tablet(self);
        // A null sink turns events off; the previous copy is kept but no longer used.
        tablet.hasSink = sink != nullptr;
        if (sink) {
            tablet.sink = *sink;
        }
        return QO_TABLET_OK;
    },
    [](QoPluginObject* self, QoPluginObject* handler) {
        Tablet(self).handler = handler;
        return QO_TABLET_OK;
    },
    [](QoPluginObject* self) { return Tablet(self).lastError.c_str(); },
};

// Only the last tablet in the list receives events. Encrypted kinds read two samples and
// EncryptedOption reads two values, so the caller's arrays must be that long.
int Fire(int kind, const QoPenData* samples, const std::uint16_t* values) {
    if (tablets.empty() || !tablets.back().hasSink) {
        return QO_TABLET_FAILED;
    }
    const QoTabletEventSink& sink = tablets.back().sink;
    switch (kind) {
    case kPadPenData:
        sink.OnPenData(sink.context, &samples[0]);
        break;
    case kPadPenDataOption:
        sink.OnPenDataOption(sink.context, &samples[0], values[0]);
        break;
    case kPadPenDataEncrypted:
        sink.OnPenDataEncrypted(sink.context, &samples[0], &samples[1]);
        break;
    case kPadPenDataEncryptedOption:
        sink.OnPenDataEncryptedOption(sink.context, &samples[0], values[0], &samples[1], values[1]);
        break;
    case kPadPenDataTimeCountSequence:
        sink.OnPenDataTimeCountSequence(sink.context, &samples[0], values[0]);
        break;
    case kPadPenDataTimeCountSequenceEncrypted:
        sink.OnPenDataTimeCountSequenceEncrypted(sink.context, &samples[0], values[0]);
        break;
    default:
        return QO_TABLET_INVALID_ARGUMENT;
    }
    return QO_TABLET_OK;
}

// Two samples in one 16-byte block: x, y and pressure big-endian, then the switch, 7 bytes each.
constexpr std::size_t kSampleSize = 7;

// Each value is written high byte first, so x = 0x1234 becomes 0x12, 0x34; the last 2 bytes of the
// block stay zero.
std::array<std::uint8_t, 16> EncodeSamples(const QoPenData* samples) {
    std::array<std::uint8_t, 16> block{};
    for (std::size_t i = 0; i < 2; ++i) {
        std::uint8_t* out = block.data() + i * kSampleSize;
        const QoPenData& sample = samples[i];
        for (const std::uint16_t value : {sample.x, sample.y, sample.pressure}) {
            *out++ = static_cast<std::uint8_t>(value >> 8);
            *out++ = static_cast<std::uint8_t>(value & 0xff);
        }
        *out = sample.penSwitch;
    }
    return block;
}

// Reverses EncodeSamples, reading 7 bytes per sample.
std::array<QoPenData, 2> DecodeSamples(const std::uint8_t* block) {
    std::array<QoPenData, 2> samples{};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::uint8_t* in = block + i * kSampleSize;
        const auto word = [&](int at) {
            return static_cast<std::uint16_t>(in[at] << 8 | in[at + 1]);
        };
        samples[i] = {word(0), word(2), word(4), in[6]};
    }
    return samples;
}

int FireEncrypted(int kind, const QoPenData* samples, const std::uint16_t* values) {
    if (tablets.empty() || !tablets.back().handler) {
        return QO_TABLET_FAILED;
    }
    QoPluginObject* handler = tablets.back().handler;
    // The handler's function table is read as an encryption-handler table.
    const auto& functions = *reinterpret_cast<const QoEncryptionHandlerFunctions*>(handler->functions);
    std::array<std::uint8_t, 8> exponent{};
    // Fixed buffers bound what the handler may return: 8 exponent bytes and 512 modulus bytes.
    std::array<std::uint8_t, 512> modulus{};
    int exponentLength = 0;
    int modulusLength = 0;
    // The exponent is read before the modulus; the first non-OK status is passed back unchanged.
    int status = functions.PublicExponent(handler, exponent.data(), static_cast<int>(exponent.size()), &exponentLength);
    if (status == QO_TABLET_OK) {
        status = functions.PublicKey(handler, modulus.data(), static_cast<int>(modulus.size()), &modulusLength);
    }
    if (status != QO_TABLET_OK) {
        return status;
    }
    // A fixed first byte followed by 32 random bytes; those 32 bytes serve as the AES-256 session
    // key below.
    std::array<std::uint8_t, 33> message{};
    message[0] = 0x5a;
    std::array<std::uint8_t, 16> plain{};
    try {
        if (RAND_bytes(message.data() + 1, 32) != 1) {
            return QO_TABLET_FAILED;
        }
        // Exceptions from the OpenSSL helpers are caught below and turned into QO_TABLET_FAILED.
        const std::vector<std::uint8_t> sessionKey =
            qo::test::PadOaepEncrypt({modulus.data(), static_cast<std::size_t>(modulusLength)},
                                     {exponent.data(), static_cast<std::size_t>(exponentLength)}, message);
        status = functions.SessionKey(handler, sessionKey.data(), static_cast<int>(sessionKey.size()));
        if (status != QO_TABLET_OK) {
            return status;
        }
        const std::vector<std::uint8_t> report =
            qo::test::PadAesEncrypt({message.data() + 1, 32}, EncodeSamples(samples));
        int plainLength = 0;
        status = functions.Decrypt(handler, report.data(), static_cast<int>(report.size()), plain.data(),
                                   static_cast<int>(plain.size()), &plainLength);
        if (status != QO_TABLET_OK) {
            return status;
        }
        // The handler must hand back the full 16-byte block, or the samples are not fired.
        if (plainLength != static_cast<int>(plain.size())) {
            return QO_TABLET_FAILED;
        }
    } catch (const std::exception&) {
        return QO_TABLET_FAILED;
    }
    // The decrypted samples are fired rather than the originals, so the sink sees what the
    // handler's decryption produced.
    const std::array<QoPenData, 2> decrypted = DecodeSamples(plain.data());
    return Fire(kind, decrypted.data(), values);
}

} // namespace

QOCA_PAD_EXPORT int QoPluginCreateObject(const char* classId, QoPluginObject** object) {
    if (!classId || !object || pad.refuseTablets || std::strcmp(classId, QO_TABLET_SDK_CLASS_ID) != 0) {
        return 1;
    }
    TabletObject& tablet = tablets.emplace_back();
    tablet.base.functions = &kFunctions.base;
    *object = &tablet.base;
    return 0;
}

QOCA_PAD_EXPORT void QoTestPadReset() {
    // Restores the pad's defaults; tablets that already exist are kept.
    pad = Pad{};
}

QOCA_PAD_EXPORT void QoTestPadSetConnected(int connected) {
    pad.connected = connected;
}

QOCA_PAD_EXPORT void QoTestPadSetCapabilities(const std::int32_t* values, int count) {
    // Copies count entries, so values must hold that many.
    pad.capabilities.assign(values, values + count);
}

QOCA_PAD_EXPORT void QoTestPadSetFailure(const char* error) {
    pad.failure = error ? error : "";
}

QOCA_PAD_EXPORT int QoTestPadCapabilityReads() {
    return pad.capabilityReads;
}

QOCA_PAD_EXPORT void QoTestPadRefuseTablets(int refuse) {
    pad.refuseTablets = refuse != 0;
}

QOCA_PAD_EXPORT int QoTestPadFire(int kind, const QoPenData* samples, const std::uint16_t* values) {
    return Fire(kind, samples, values);
}

QOCA_PAD_EXPORT int QoTestPadFireOnOtherThread(int kind, const QoPenData* samples, const std::uint16_t* values) {
    int status = QO_TABLET_FAILED;
    // The thread is joined before returning, which keeps the captured references valid and lets a
    // test check sink calls made from a thread other than its own.
    std::thread([&] { status = Fire(kind, samples, values); }).join();
    return status;
}

QOCA_PAD_EXPORT int QoTestPadFireEncrypted(int kind, const QoPenData* samples, const std::uint16_t* values) {
    return FireEncrypted(kind, samples, values);
}
