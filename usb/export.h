// Exported names of the libftdi1-based libraries; everything else is hidden.
#pragma once

#define KALVANE_USB_EXPORT extern "C" __attribute__((visibility("default")))
