#pragma once

// The arithmetic of placing windows on monitors, apart from any window system.

#include <string>

namespace qo {

// A rectangle with exclusive right and bottom edges, as monitors report their areas.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }

    friend bool operator==(const TRect&, const TRect&) = default;
};

// Where a window stands: its class name (for the log), position and size.
struct TFormBounds {
    std::string ClassName;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// A monitor as the placement needs it: its number (from 1, primary first) and its work area.
struct TMonitorArea {
    int Number = 0;
    TRect WorkareaRect;
};

// Logs the placement, then either fills the monitor's work area with the window or centres the window in it
// keeping its size (integer halves truncated toward zero).
void SetFormRectInMonitor(TFormBounds& form, const TMonitorArea& monitor, bool fill);

// value × numerator / denominator in integers, rounded to the nearest integer with halves to the even
// neighbour; the denominator must be above 0.
int ScaleRoundedHalfEven(int value, int numerator, int denominator);

// Makes the smaller side follow the ratio width : height from the larger one (the height when width > height,
// else the width), rounded to the nearest integer with halves to the even neighbour. A ratio with a side of
// 0 or less raises QOException.
void FitToAspectRatio(int& width, int& height, int ratioWidth, int ratioHeight);

} // namespace qo
