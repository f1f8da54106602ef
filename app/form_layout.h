// The window's layout as designed, at 96 DPI: the client area and each
// control's place, in pixels. Both windows lay their controls out from this
// one table (the native one scales it to the monitor's DPI).
#pragma once

namespace kalvane::form_layout {

struct Place {
    int x, y, width, height;
};

constexpr int kClientWidth = 359;
constexpr int kClientHeight = 123;
constexpr Place kButton1 = {24, 13, 75, 25};  // "ReadInfo()"
constexpr Place kButton2 = {24, 45, 75, 25};  // "SaveInfo()"
constexpr Place kSerNum = {237, 27, 103, 21};
constexpr Place kLabel1 = {104, 31, 132, 15};
constexpr Place kLabel2 = {128, 58, 201, 15};
// Label3 and Label4 size themselves to their text, growing to the right.
constexpr Place kLabel3 = {128, 76, 0, 15};
constexpr Place kLabel4 = {56, 93, 0, 14};

}  // namespace kalvane::form_layout
