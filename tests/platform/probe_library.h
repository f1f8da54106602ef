// The probe library that the loading tests copy and load, and what it
// answers once loaded.
#pragma once

#include <filesystem>
#include <string>

#include "platform/dynamic_library.h"

namespace platform {

// The probe library's file name extension: ".so" or ".dll".
inline std::string LibraryExtension() {
    return std::filesystem::path(KALVANE_PROBE_LIBRARY_PATH).extension().string();
}

// What the loaded probe's kalvane_probe_answer returns (42), or -1 when the
// module lacks it.
inline int ProbeAnswer(ModuleHandle module) {
    auto* answer = reinterpret_cast<int (*)()>(ResolveSymbol(module, "kalvane_probe_answer"));
    return answer != nullptr ? answer() : -1;
}

}  // namespace platform
