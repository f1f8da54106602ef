// The entry points of the libftdi1-based D2XX and chip-ID libraries, declared
// for a program linked against both (rather than loading them by name).
#pragma once

#include "ftdi/d2xx.h"

extern "C" {
#define KALVANE_DECLARE_EXPORT(name, result, params) result WINAPI name params;
KALVANE_D2XX_ENTRY_POINTS(KALVANE_DECLARE_EXPORT)
KALVANE_FTID_ENTRY_POINTS(KALVANE_DECLARE_EXPORT)
#undef KALVANE_DECLARE_EXPORT
// The one entry point of the Linux libraries' own that the D2XX library has.
FT_STATUS WINAPI FT_SetVIDPID(DWORD vendorId, DWORD productId);
}
