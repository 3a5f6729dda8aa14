#pragma once

#include <functional>

// The program-wide screen density that conversions between pixels, points, millimetres and twips use.
namespace qo {

inline constexpr int kStandardPixelsPerInch = 96;

// Gives the raw density: the integer value "PixelsPerInch" under HKEY_CURRENT_USER\Software\Orvanta when it
// exists (a 32-bit value, read as signed), else the screen's logical pixels per inch.
using PixelsPerInchSource = std::function<int()>;

// Sets the source (an empty function: the standard 96). Thread-safe.
void SetPixelsPerInchSource(PixelsPerInchSource source);

// The density, at least 96. The source is asked once; later calls return the cached value until
// ResetPixelsPerInchCache. Thread-safe.
int GetPixelsPerInch();

// Marks the cached density as not yet read. Part of the module's start-up.
void ResetPixelsPerInchCache();

// The screen's logical density, which the windowing layer fills in once it runs (and marks the cached
// density as not yet read); without a windowing layer, the standard 96. Thread-safe.
void SetScreenPixelsPerInch(int density);
int ScreenPixelsPerInch();

} // namespace qo
