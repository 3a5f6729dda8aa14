#pragma once

// Windows and monitors: z-order and focus, placement on a monitor, the monitors themselves.

#include <QList>
#include <string>

class QScreen;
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

// The monitors, the primary one first and the others in the system's order; numbers count from 1 in it.
QList<QScreen*> MonitorsPrimaryFirst();
int GetMonitorCount();
// The monitor of a number, or nullptr when there are fewer than two monitors or no monitor has that number.
QScreen* GetMonitorByNumber(int number);

// Fills the monitor's work area with the window, or centres the window in it keeping its size; logs the
// placement.
void SetFormRectInMonitor(QWidget* form, QScreen* monitor, bool fill);

} // namespace qo
