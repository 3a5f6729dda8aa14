/*
 * Wraps one tablet object of the SDK plugin. The constructor loads the plugin library, makes the
 * object, checks its function table and registers a C event sink whose context is the manager
 * itself. The plugin's six event functions run through TTabletEventSink, which drops any event
 * from a foreign thread and passes each sample on to Deliver. Deliver builds a TPenSample, may
 * filter it against the switch state and the pad's cached largest pressure, then hands it to the
 * callback. Any status other than QO_TABLET_OK becomes a QOException carrying the object's
 * LastError text.
 */
#include "devices/tablets/tablet_sdk_manager.h"

#include "common/program_log.h"
#include "common/qo_exception.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

namespace qo {

namespace {

// The log of a dropped event or sample; a log that cannot be written drops the line too, since nothing may
// raise back into the plugin.
void LogDropped(const std::string& text) noexcept {
    try {
        WriteLogLine(text);
    } catch (...) {
    }
}

} // namespace

// The six events, as C functions the plugin calls with the manager as context.
struct TTabletEventSink {
    // The context is the this pointer that the constructor registered. A nullptr answer means the
    // event is dropped, after OnOwnThread has logged it.
    static TWacomSDKManager* Receiver(void* context, const char* event) {
        auto* manager = static_cast<TWacomSDKManager*>(context);
        return manager->OnOwnThread(event) ? manager : nullptr;
    }

    static void OnPenData(void* context, const QoPenData* data) {
        if (TWacomSDKManager* manager = Receiver(context, "OnonPenData")) {
            // The last argument chooses filtering: the plain, encrypted and time-count reports are
            // filtered, while the option forms pass unfiltered. The time argument carries the
            // option or time count, or 0 when the report has none.
            manager->Deliver("OnonPenData", data, 0, true);
        }
    }
    static void OnPenDataOption(void* context, const QoPenData* data, std::uint16_t option) {
        if (TWacomSDKManager* manager = Receiver(context, "OnonPenDataOption")) {
            manager->Deliver("OnonPenDataOption", data, option, false);
        }
    }
    static void OnPenDataEncrypted(void* context, const QoPenData* first, const QoPenData* second) {
        if (TWacomSDKManager* manager = Receiver(context, "OnonPenDataEncrypted")) {
            // Both samples are delivered in order and each is checked on its own, so a failure
            // drops only that sample.
            manager->Deliver("OnonPenDataEncrypted", first, 0, true);
            manager->Deliver("OnonPenDataEncrypted", second, 0, true);
        }
    }
    static void OnPenDataEncryptedOption(void* context, const QoPenData* first, std::uint16_t firstOption,
                                         const QoPenData* second, std::uint16_t secondOption) {
        if (TWacomSDKManager* manager = Receiver(context, "OnonPenDataEncryptedOption")) {
            manager->Deliver("OnonPenDataEncryptedOption", first, firstOption, false);
            manager->Deliver("OnonPenDataEncryptedOption", second, secondOption, false);
        }
    }
    static void OnPenDataTimeCountSequence(void* context, const QoPenData* data, std::uint16_t timeCount) {
        if (TWacomSDKManager* manager = Receiver(context, "OnonPenDataTimeCountSequence")) {
            manager->Deliver("OnonPenDataTimeCountSequence", data, timeCount, true);
        }
    }
    static void OnPenDataTimeCountSequenceEncrypted(void* context, const QoPenData* data, std::uint16_t timeCount) {
        if (TWacomSDKManager* manager = Receiver(context, "OnonPenDataTimeCountSequenceEncrypted")) {
            manager->Deliver("OnonPenDataTimeCountSequenceEncrypted", data, timeCount, true);
        }
    }
};

TWacomSDKManager::TWacomSDKManager()
    : library_(TPluginLibrary::Load(QO_TABLET_SDK_LIBRARY)), creatingThread_(std::this_thread::get_id()) {
    if (!CreateComObjectFromDll(QO_TABLET_SDK_CLASS_ID, *library_, tablet_)) {
        throw QOException("The tablet SDK " + library_->Path() + " makes no tablet object of the class " +
                          QO_TABLET_SDK_CLASS_ID);
    }
    // Every entry is checked here, so the later calls through Functions() need no null test.
    const QoTabletFunctions& functions = Functions();
    if (!functions.IsConnected || !functions.GetCapabilities || !functions.SetEventSink ||
        !functions.SetEncryptionHandler || !functions.LastError) {
        throw QOException("The tablet SDK " + library_->Path() + " has an incomplete tablet object");
    }
    // The sink is a local because the plugin copies the structure; only the context pointer, this
    // manager, must outlive the registration, and copying the manager is deleted.
    const QoTabletEventSink sink = {this,
                                    TTabletEventSink::OnPenData,
                                    TTabletEventSink::OnPenDataOption,
                                    TTabletEventSink::OnPenDataEncrypted,
                                    TTabletEventSink::OnPenDataEncryptedOption,
                                    TTabletEventSink::OnPenDataTimeCountSequence,
                                    TTabletEventSink::OnPenDataTimeCountSequenceEncrypted};
    CheckStatus(functions.SetEventSink(tablet_.get(), &sink));
}

TWacomSDKManager::~TWacomSDKManager() = default;

const QoTabletFunctions& TWacomSDKManager::Functions() const {
    // The generic table is cast to QoTabletFunctions, which is the table of the class
    // QO_TABLET_SDK_CLASS_ID that the object was made for.
    return *reinterpret_cast<const QoTabletFunctions*>(tablet_->functions);
}

void TWacomSDKManager::CheckStatus(int status) const {
    if (status == QO_TABLET_OK) {
        return;
    }
    const char* error = Functions().LastError(tablet_.get());
    // Empty error text falls back to the status, e.g. status 3 gives "The tablet SDK failed with
    // the status 3".
    throw QOException(error && *error ? std::string(error)
                                      : "The tablet SDK failed with the status " + std::to_string(status));
}

bool TWacomSDKManager::IsConnected() {
    int connected = 0;
    CheckStatus(Functions().IsConnected(tablet_.get(), &connected));
    return connected != 0;
}

void TWacomSDKManager::GetCapabilities(TCapabilities& capabilities) {
    // A failing read raises before capabilitiesRead_ is set, so the next call reads again.
    if (!capabilitiesRead_) {
        // Five zeroed values are filled by the SDK, then copied from int32_t into the int array.
        std::array<std::int32_t, kCapabilityCount> values{};
        CheckStatus(Functions().GetCapabilities(tablet_.get(), values.data(), static_cast<int>(values.size())));
        std::copy(values.begin(), values.end(), capabilities_.begin());
        capabilitiesRead_ = true;
    }
    capabilities = capabilities_;
}

void TWacomSDKManager::AttachEncryptionHandler() {
    CheckStatus(Functions().SetEncryptionHandler(tablet_.get(), handler_.PluginObject()));
}

bool TWacomSDKManager::OnOwnThread(const char* event) const {
    // creatingThread_ is taken in the constructor's initializer list.
    if (std::this_thread::get_id() == creatingThread_) {
        return true;
    }
    LogDropped(std::string("Tablet SDK ") + event + ": arrived on another thread than the tablet's, dropped");
    return false;
}

void TWacomSDKManager::Deliver(const char* event, const QoPenData* data, int time, bool filtered) noexcept {
    try {
        // With no callback the sample is dropped before the null check, so nothing is logged.
        if (!callback_) {
            return;
        }
        if (!data) {
            throw QOException("the event carries no pen data");
        }
        const TPenSample sample{data->x, data->y, data->pressure, data->penSwitch, time};
        if (filtered) {
            // Not a stroke to keep: a switch state of 2 or more, or a pressure beyond the pad's largest.
            if (sample.Switch >= 2) {
                return;
            }
            TCapabilities capabilities;
            // The SDK is read only on the first filtered sample. If that read raises, the catch
            // below drops this sample and the next sample tries the read again.
            GetCapabilities(capabilities);
            // Index 2 holds the largest pressure. With a maximum of 1023, a pressure of 1023 is
            // kept and 1024 is dropped.
            if (sample.Pressure > capabilities[2]) {
                return;
            }
        }
        // Exceptions from the callback are caught too, so they cost only this sample.
        callback_(sample);
    } catch (const std::exception& error) {
        LogDropped(std::string("Tablet SDK ") + event + ": " + error.what() + "; the sample is dropped");
    } catch (...) {
        LogDropped(std::string("Tablet SDK ") + event + ": the sample is dropped after an unknown error");
    }
}

} // namespace qo
