// Every D2XX entry point as a weak definition that does nothing: FT_ calls
// give FT_NOT_SUPPORTED, FT_W32_ calls FALSE (FT_W32_CreateFile
// INVALID_HANDLE_VALUE). The calls this library implements are strong
// definitions in d2xx_exports.cpp and take the place of these.
#include <type_traits>

#include "export.h"
#include "ftdi/d2xx.h"

namespace {

template <typename Result>
Result NotSupported() {
    if constexpr (std::is_pointer_v<Result>) {
        return reinterpret_cast<Result>(~std::uintptr_t{0});
    } else if constexpr (std::is_same_v<Result, BOOL>) {
        return 0;
    } else {
        return FT_NOT_SUPPORTED;
    }
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// NOLINTBEGIN(bugprone-macro-parentheses): `params` is a parameter list
#define KALVANE_USB_NOT_SUPPORTED(name, result, params)                  \
    KALVANE_USB_EXPORT __attribute__((weak)) result WINAPI name params { \
        return NotSupported<result>();                                   \
    }
// NOLINTEND(bugprone-macro-parentheses)
KALVANE_D2XX_ENTRY_POINTS(KALVANE_USB_NOT_SUPPORTED)
#undef KALVANE_USB_NOT_SUPPORTED
#pragma GCC diagnostic pop
