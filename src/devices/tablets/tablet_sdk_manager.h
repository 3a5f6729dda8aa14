#pragma once

#include "common/plugin_loader.h"
#include "devices/tablets/encryption_handler.h"
#include "devices/tablets/pen_points.h"
#include "devices/tablets/tablet_sdk_abi.h"
#include "devices/tablets/tablet_sdk_access.h"

#include <array>
#include <functional>
#include <memory>
#include <thread>

namespace qo {

// A pad reached through the tablet SDK plugin (devices/tablets/tablet_sdk_abi.h): the plugin's tablet object, the
// encryption handler it may be given, and the pen samples of its events handed to one callback. It belongs to
// the tablet that made it, and its events arrive on the thread that made it.
class TWacomSDKManager : public ITabletSdkManager {
public:
    using TPenSampleCallback = std::function<void(const TPenSample&)>;
    static constexpr std::size_t kCapabilityCount = 5;
    using TCapabilities = std::array<int, kCapabilityCount>;

    // Makes the encryption handler and the SDK's tablet object, and connects the six pen-data events. A missing
    // plugin raises the loader's QOException, which names the library; a plugin without the tablet class, or a
    // failing SDK call, raises QOException too.
    TWacomSDKManager();
    ~TWacomSDKManager() override;
    TWacomSDKManager(const TWacomSDKManager&) = delete;
    TWacomSDKManager& operator=(const TWacomSDKManager&) = delete;

    bool IsConnected() override;

    // The first five values of the pad's capability record (the third is its largest pressure), read from the
    // SDK once; a read that fails raises and is tried again next time.
    void GetCapabilities(TCapabilities& capabilities);

    // The callback that receives the pen samples; none (the default) drops them.
    void SetPenSampleCallback(TPenSampleCallback callback) { callback_ = std::move(callback); }

    // Hands the encryption handler to the SDK's tablet object, for a pad that encrypts its pen data.
    void AttachEncryptionHandler();
    TElEncryptionHandler2& EncryptionHandler() { return handler_; }

private:
    friend struct TTabletEventSink;

    const QoTabletFunctions& Functions() const;
    void CheckStatus(int status) const;
    // Whether an event may run here: only on the thread that made the tablet object.
    bool OnOwnThread(const char* event) const;
    // Hands one sample to the callback, straight or through the filter. Whatever fails is logged and the sample
    // dropped: nothing raised goes back into the plugin.
    void Deliver(const char* event, const QoPenData* data, int time, bool filtered) noexcept;

    std::shared_ptr<TPluginLibrary> library_;
    TElEncryptionHandler2 handler_;
    TPenSampleCallback callback_;
    bool capabilitiesRead_ = false;
    TCapabilities capabilities_{};
    std::thread::id creatingThread_;
    TPluginObjectPtr tablet_; // released first, while the sink's context and the handler are alive
};

} // namespace qo
