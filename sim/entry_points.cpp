/*
 * Turns the entry point lists declared with the library into name strings and answers questions
 * about a name, so that the names follow the declarations without a second list.
 */
#include "entry_points.h"

#include <algorithm>

#include "ftdi/d2xx.h"

namespace ftdi_bench {

// Keeps only the name of each entry, as a quoted string with a comma, which makes the expanded
// list a vector initialiser.
#define KALVANE_BENCH_ENTRY_POINT_NAME(name, result, params) #name,

const std::vector<std::string>& D2xxEntryPointNames() {
    static const std::vector<std::string> names = {KALVANE_D2XX_ENTRY_POINTS(KALVANE_BENCH_ENTRY_POINT_NAME)};
    return names;
}

const std::vector<std::string>& ChipIdEntryPointNames() {
    static const std::vector<std::string> names = {KALVANE_FTID_ENTRY_POINTS(KALVANE_BENCH_ENTRY_POINT_NAME)};
    return names;
}

#undef KALVANE_BENCH_ENTRY_POINT_NAME

bool IsEntryPointName(const std::string& name) {
    const auto& d2xx = D2xxEntryPointNames();
    const auto& chipId = ChipIdEntryPointNames();
    return std::find(d2xx.begin(), d2xx.end(), name) != d2xx.end() ||
           std::find(chipId.begin(), chipId.end(), name) != chipId.end();
}

// An unknown name gives false as well, so SetStall asks IsEntryPointName first.
bool IsBenchWideEntryPoint(const std::string& name) {
    return name == "FT_ListDevices" || name == "FT_CreateDeviceInfoList" || name == "FT_GetDeviceInfoList" ||
           name == "FTID_GetNumDevices";
}

}  // namespace ftdi_bench
