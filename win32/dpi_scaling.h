// The window's geometry at a monitor's DPI, as pure arithmetic: the window
// is laid out in pixels at 96 DPI (100 %), and every position, size and
// font follows the DPI of the monitor it is on.
#pragma once

namespace kalvane {

// The DPI at which the window's layout is given: 100 % scaling.
constexpr int kLayoutDpi = 96;

// `length` pixels at 96 DPI, in pixels at `dpi`, rounded to the nearest
// pixel (halves away from zero), as MulDiv(length, dpi, 96) rounds.
int ScaleToDpi(int length, int dpi);

// The font height for CreateFontW of a `points`-point font at `dpi`: the
// character height in pixels (points × dpi / 72, rounded as ScaleToDpi
// rounds), negative, as CreateFontW takes a character height.
int FontHeightAtDpi(int points, int dpi);

}  // namespace kalvane
