/*
 * Does the integer arithmetic of window placement: centring a window in a monitor's work area or
 * filling it, and deriving one side from the other for an aspect ratio through a scaling that
 * rounds halves to even.
 */
#include "common/form_geometry.h"

#include "common/program_log.h"
#include "common/qo_exception.h"

#include <cstdint>
#include <cstdlib>

namespace qo {

int ScaleRoundedHalfEven(int value, int numerator, int denominator) {
    // 64 bits keep value × numerator from overflowing int.
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    // Rounding works on the magnitude, so negatives round symmetrically: 7 × 1 / 2 gives 4, 5 × 1
    // / 2 gives 2 and -5 × 1 / 2 gives -2.
    const std::int64_t magnitude = std::llabs(product);
    std::int64_t quotient = magnitude / denominator;
    const std::int64_t twiceRemainder = 2 * (magnitude % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<int>(product < 0 ? -quotient : quotient);
}

void SetFormRectInMonitor(TFormBounds& form, const TMonitorArea& monitor, bool fill) {
    const TRect& area = monitor.WorkareaRect;
    // The line has always ended without a closing parenthesis; readers of the log may rely on it.
    WriteLogLine("SetFormRectInMonitor: Form=" + form.ClassName + ", FormWidth=" + std::to_string(form.Width) +
                 ", FormHeight=" + std::to_string(form.Height) + ", MonitorNum=" + std::to_string(monitor.Number) +
                 ", AMonitor.WorkareaRect=(" + std::to_string(area.Left) + "," + std::to_string(area.Top) + "," +
                 std::to_string(area.Right) + "," + std::to_string(area.Bottom));
    if (fill) {
        form.Left = area.Left;
        form.Top = area.Top;
        form.Width = area.Width();
        form.Height = area.Height();
        return;
    }
    // A 1920-wide area starting at 0 and an 801-wide window give 960 - 400 = 560.
    form.Left = area.Width() / 2 + area.Left - form.Width / 2;
    form.Top = area.Height() / 2 + area.Top - form.Height / 2;
}

void FitToAspectRatio(int& width, int& height, int ratioWidth, int ratioHeight) {
    if (ratioWidth <= 0 || ratioHeight <= 0) {
        throw QOException("Invalid aspect ratio " + std::to_string(ratioWidth) + ":" + std::to_string(ratioHeight));
    }
    // Equal sides take the else branch, so 600 × 600 at 4:3 becomes 800 × 600; 1000 × 500 at 16:9
    // gets height 562, since 562.5 rounds to even.
    if (width > height) {
        height = ScaleRoundedHalfEven(width, ratioHeight, ratioWidth);
    } else {
        width = ScaleRoundedHalfEven(height, ratioWidth, ratioHeight);
    }
}

} // namespace qo
