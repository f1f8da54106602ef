#include "usb_id_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace ftdi_bench {

bool IsStandardFtdiId(DWORD usbId) {
    static constexpr DWORD kStandard[] = {UsbId(0x0403, 0x6001), UsbId(0x0403, 0x6010), UsbId(0x0403, 0x6011),
                                          UsbId(0x0403, 0x6014), UsbId(0x0403, 0x6015)};
    return std::find(std::begin(kStandard), std::end(kStandard), usbId) != std::end(kStandard);
}

bool IsListed(DWORD usbId, const std::optional<DWORD>& added) {
    return IsStandardFtdiId(usbId) || (added && *added == usbId);
}

bool ListsEveryUsbId() {
    const char* value = std::getenv("FTDI_BENCH_ANY_VID_PID");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace ftdi_bench
