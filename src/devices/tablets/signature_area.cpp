#include "devices/tablets/signature_area.h"

#include "common/form_geometry.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/screen/monitors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace qo {

namespace {

// One side of the area: the width's or the height's record values, settings and monitor side.
struct TAreaSide {
    int RecordArea;
    int RecordScreen;
    int (TSettingOptions::*ConfiguredSize)() const;
    int (TQOMonitor::*MonitorSize)() const;
};

int SignatureAreaSide(const TTabletModelInfo& info, TQoMemorySession* session, const TAreaSide& side) {
    const int area = side.RecordArea;
    if (!info.IsTabletPC) {
        return area;
    }
    const TSessionOrTemporary workSession(session);
    const TSettingOptions& settings = workSession->GetSettingOptions();
    if (!settings.GetEXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE()) {
        const int configured = (settings.*side.ConfiguredSize)();
        return configured > area ? configured : area;
    }
    // Halves are truncated toward zero.
    const auto halfOf = [&](int size) {
        return std::max(area, size / 2);
    };
    if (!info.IsPenDisplay) {
        const std::optional<TQOMonitor> primary = Monitors().GetPrimary();
        // Without a monitor flagged primary there is nothing to size from.
        return primary ? halfOf(((*primary).*side.MonitorSize)()) : area;
    }
    if (info.SizedFromTabletMonitor) {
        const std::optional<TQOMonitor> tabletMonitor =
            Monitors().GetMonitorByNumber(settings.GetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER());
        if (tabletMonitor) {
            return halfOf(((*tabletMonitor).*side.MonitorSize)());
        }
    }
    return halfOf(side.RecordScreen);
}

// Whether the pair is within 2 of the reference ratio, as the helper unit's ratio fit of it says.
bool CloseToRatio(int width, int height, int referenceWidth, int referenceHeight) {
    int fittedWidth = width;
    int fittedHeight = height;
    FitToAspectRatio(fittedWidth, fittedHeight, referenceWidth, referenceHeight);
    return std::abs(static_cast<long long>(fittedWidth) - width) <= 2 &&
           std::abs(static_cast<long long>(fittedHeight) - height) <= 2;
}

// The largest value of the stepped side, from its current value down to 0, whose other side (from the ratio
// steppedRatio : otherRatio) fits within otherLimit. The other side grows with the stepped one, so a binary
// search finds what stepping down one unit at a time would.
int LargestFittingSide(int stepped, int otherLimit, int steppedRatio, int otherRatio) {
    int low = 0; // the other side of 0 is 0, which always fits
    int high = stepped;
    while (low < high) {
        const int middle = static_cast<int>(low + (static_cast<std::int64_t>(high) - low + 1) / 2);
        if (ScaleRoundedHalfEven(middle, otherRatio, steppedRatio) <= otherLimit) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

} // namespace

int GetSignatureAreaWidth(const TTabletModelInfo& info, TQoMemorySession* session) {
    return SignatureAreaSide(info, session,
                             {info.SignatureAreaWidth, info.ScreenWidth,
                              &TSettingOptions::GetEXPERT_TABLETPC_SIGNATURE_AREA_WIDTH, &TQOMonitor::Width});
}

int GetSignatureAreaHeight(const TTabletModelInfo& info, TQoMemorySession* session) {
    return SignatureAreaSide(info, session,
                             {info.SignatureAreaHeight, info.ScreenHeight,
                              &TSettingOptions::GetEXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT, &TQOMonitor::Height});
}

bool AdjustToAspectRatio(int& width, int& height, int referenceWidth, int referenceHeight, bool shrink, bool force) {
    if (referenceWidth <= 0 || referenceHeight <= 0) {
        return false;
    }
    if (!force && CloseToRatio(width, height, referenceWidth, referenceHeight)) {
        return false;
    }
    int newWidth = referenceWidth;
    int newHeight = referenceHeight;
    if (shrink && width > 0 && height > 0) {
        if (height > width) {
            newHeight = LargestFittingSide(height, width, referenceHeight, referenceWidth);
            newWidth = ScaleRoundedHalfEven(newHeight, referenceWidth, referenceHeight);
        } else {
            newWidth = LargestFittingSide(width, height, referenceWidth, referenceHeight);
            newHeight = ScaleRoundedHalfEven(newWidth, referenceHeight, referenceWidth);
        }
    } else if (height > 0) {
        newHeight = height;
        newWidth = ScaleRoundedHalfEven(height, referenceWidth, referenceHeight);
    } else if (width > 0) {
        newWidth = width;
        newHeight = ScaleRoundedHalfEven(width, referenceHeight, referenceWidth);
    }
    width = newWidth;
    height = newHeight;
    return true;
}

} // namespace qo
