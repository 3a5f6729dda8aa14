/*
 * TTablet keeps a tablet's model and geometry as serializable properties and derives what is not
 * set from the model's record. Width and height fall back to the signature area, the sample rate
 * falls back to a default, and the connection test is a USB HID search. TSTUTablet overrides
 * Prepare and IsConnected to go through either the older pad library or an SDK manager, chosen
 * anew on each call from the model and a setting. Prepare must run before IsConnected can answer
 * true on the manager route.
 */
#include "devices/tablets/tablet.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/screen/monitors.h"
#include "devices/tablets/pen_points.h"
#include "devices/tablets/signature_area.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qo {

// The rows name the properties that are serialized; the two scaling values go through predicates
// that skip blank strings.
const TPropertyTable& TTablet::ClassProperties() {
    static constexpr TPropertyRow kRows[] = {
        QO_PROPERTY(TTablet, Model),
        QO_PROPERTY(TTablet, MaxPress),
        QO_PROPERTY(TTablet, MaxX),
        QO_PROPERTY(TTablet, MaxY),
        QO_PROPERTY(TTablet, Width),
        QO_PROPERTY(TTablet, Height),
        QO_PROPERTY(TTablet, ScreenWidth).Default(0),
        QO_PROPERTY(TTablet, ScreenHeight).Default(0),
        QO_PROPERTY(TTablet, ScalingValueX).StoredWhen<&TTablet::ScalingValueXStored>(),
        QO_PROPERTY(TTablet, ScalingValueY).StoredWhen<&TTablet::ScalingValueYStored>(),
    };
    // Built once on first call and shared by every instance; TSTUTablet's table chains to it.
    static const TPropertyTable table("TTablet", kRows);
    return table;
}

int TTablet::GetWidth() const {
    // 0 means not set; the fallback passes no session, so each call makes a temporary one and
    // reads the current settings again.
    return width_ != 0 ? width_ : GetSignatureAreaWidth(GetModelInfo(), nullptr);
}

int TTablet::GetHeight() const {
    return height_ != 0 ? height_ : GetSignatureAreaHeight(GetModelInfo(), nullptr);
}

bool TTablet::ScalingValueXStored() const {
    return !IsBlank(scalingValueX_);
}

bool TTablet::ScalingValueYStored() const {
    return !IsBlank(scalingValueY_);
}

TTabletModelInfo TTablet::GetModelInfo() const {
    return GetTabletModelInfo(model_);
}

int TTablet::GetDefaultSampleRate() {
    return 0;
}

void TTablet::Prepare() {}

bool TTablet::IsConnected() {
    const TTabletModelInfo info = GetModelInfo();
    // Models recorded without USB ids cannot be searched for, so they are taken as present.
    if (info.UsbVendorId == 0 && info.UsbProductId == 0) {
        return true;
    }
    // A list handed in through SetHidDeviceList is searched instead of the system's.
    const THidSearchResult found = hidDevices_ ? FindTabletDevice(info, *hidDevices_) : FindTabletDevice(info);
    return found == hsFound;
}

bool TTablet::IsAvailable() {
    const TTabletModelInfo info = GetModelInfo();
    // A pen display is a screen of its own beside the computer's, so it needs a second monitor.
    return !(info.IsTabletPC && info.IsPenDisplay) || Monitors().GetMonitorCount() >= 2;
}

int TTablet::GetSampleRate() {
    const int rate = GetModelInfo().SampleRate;
    return rate != 0 ? rate : GetDefaultSampleRate();
}

int TTablet::ScaleCoordinate(int raw, int largest, int size) {
    // A largest raw value of 0 would divide by zero; the answer is 0 instead.
    if (largest == 0) {
        return 0;
    }
    // In floating point as the stored scaling always was; the default rounding mode rounds halves to even.
    const double scaled = std::nearbyint(static_cast<double>(raw) / largest * size);
    // Clamping first matters because converting a double outside the int range is undefined
    // behaviour; a small largest value with a large raw value can exceed it.
    return static_cast<int>(std::clamp(scaled, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int TTablet::ScaledX(const TPenPoint& point) const {
    return ScaleCoordinate(point.raw_x, maxX_, GetWidth());
}

int TTablet::ScaledY(const TPenPoint& point) const {
    return ScaleCoordinate(point.raw_y, maxY_, GetHeight());
}

TSTUTablet::TSTUTablet() = default;
TSTUTablet::~TSTUTablet() = default;

const TPropertyTable& TSTUTablet::ClassProperties() {
    static const TPropertyTable table("TSTUTablet", {}, &TTablet::ClassProperties());
    return table;
}

bool TSTUTablet::UsesSTUTabletCore() const {
    const TTabletModel model = GetModel();
    // Every other model always goes through the SDK manager.
    if (model != tmWACOM_STU300 && model != tmWACOM_STU500 && model != tmWACOM_STU520) {
        return false;
    }
    const TSessionOrTemporary session(nullptr);
    // With the setting on, these three models also go through the SDK manager; each call reads it
    // from a temporary session.
    return !session->GetSettingOptions().GetEXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK();
}

void TSTUTablet::LoadSTUSDK() {
    const TTabletSdkLinks& links = TabletSdkLinks();
    // A link left null means the library is not linked in, which is treated like a missing
    // library.
    TWacomSTUStatus status = links.STUTabletCoreStatus ? links.STUTabletCoreStatus() : wstuMissing;
    WriteLogLine("LoadSTUSDK :" + std::string(EnumToName(status)));
    // Only an unloaded or missing library is loaded again; a wstuIncompatible status is kept and
    // raised without a retry.
    if (status == wstuUndefined || status == wstuMissing) {
        status = links.LoadSTUTabletCore ? links.LoadSTUTabletCore() : wstuMissing;
    }
    if (status != wstuReady) {
        throw QOException("Wacom STU SDK : " + std::string(EnumToName(status)));
    }
}

void TSTUTablet::Prepare() {
    if (UsesSTUTabletCore()) {
        LoadSTUSDK();
        return;
    }
    // The manager is made once and kept; later calls reuse it.
    if (sdkManager_) {
        return;
    }
    const auto& create = TabletSdkLinks().CreateSdkManager;
    if (!create) {
        throw QOException("No tablet SDK is available for the tablet model " + std::string(EnumToName(GetModel())));
    }
    sdkManager_ = create();
}

bool TSTUTablet::IsConnected() {
    if (UsesSTUTabletCore()) {
        const auto& isConnected = TabletSdkLinks().STUTabletCoreIsConnected;
        // A null link answers false rather than being called.
        return isConnected && isConnected();
    }
    return sdkManager_ && sdkManager_->IsConnected();
}

bool TSTUTablet::IsAvailable() {
    // Replaces the base monitor check entirely: availability is just the connection test.
    return IsConnected();
}

} // namespace qo
