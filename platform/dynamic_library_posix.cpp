#include <dlfcn.h>

#include "platform/dynamic_library.h"
#include "platform/system_error_text.h"

namespace platform {

ModuleHandle LoadLibraryByName(const char* fileName) {
    // All symbols bound at once, as the Windows loader does, and kept out of
    // the global namespace so that two libraries cannot satisfy each other.
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

std::string LastLoadErrorText() {
    const char* text = dlerror();
    return WithoutTrailingNoise(text != nullptr ? text : "unknown error");
}

void* ResolveSymbol(ModuleHandle module, const char* name) {
    return dlsym(module, name);
}

void FreeLibraryModule(ModuleHandle module) {
    if (module != nullptr) dlclose(module);
}

}  // namespace platform
