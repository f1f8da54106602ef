#include <windows.h>

#include "platform/dynamic_library.h"
#include "platform/system_error_text.h"

namespace platform {

ModuleHandle LoadLibraryByName(const char* fileName) {
    // The program's folder and the system folders only, never the current
    // directory.
    return LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

std::string LastLoadErrorText() {
    return SystemErrorText(static_cast<int>(GetLastError()));
}

void* ResolveSymbol(ModuleHandle module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeLibraryModule(ModuleHandle module) {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace platform
