#pragma once

// Windows and monitors: z-order and focus, placement on a monitor, the monitors themselves.

#include "devices/screen/monitors.h"

#include <optional>
#include <string>

class QWidget;

namespace qo {

class TSettingOptions;

// The z-order positions a window is placed at.
enum TZOrderPosition { zpTopmost, zpTop };

// The window's class name without its namespace, at most 260 characters; empty without a window.
std::string GetWindowClassName(const QWidget* window);

// Unless topmost windows are left unmanaged (setting "Expert"/"TopMostUnmanaged"), first takes the
// stay-on-top mark off the application's other windows; then gives focusWindow the keyboard focus and shows
// placeWindow at the position, above the others (zpTopmost keeps it above them).
void PutWindowOnTop(bool topMostUnmanaged, QWidget* focusWindow, QWidget* placeWindow, TZOrderPosition position);
// The same with "Expert"/"TopMostUnmanaged" read from the settings at the moment of the call.
void PutWindowOnTop(const TSettingOptions& settings, QWidget* focusWindow, QWidget* placeWindow,
                    TZOrderPosition position);

// Whether the window is marked to stay above the others.
bool StaysOnTop(const QWidget* window);

// The program's monitor list, refreshed: its count, and the monitor of a number (from 1, primary first), none
// when there are fewer than two monitors or no monitor has that number.
int GetMonitorCount();
std::optional<TQOMonitor> GetMonitorByNumber(int number);

// Moves the window back inside its screen's work area, on both axes; a window larger than the area keeps its
// top left corner inside. Nothing for a hidden window.
void KeepInsideWorkArea(QWidget& window);

// Fills the monitor's work area with the window, or centres the window in it keeping its size; logs the
// placement.
void SetFormRectInMonitor(QWidget* form, const TQOMonitor& monitor, bool fill);

} // namespace qo
