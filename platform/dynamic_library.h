// Loading shared libraries and resolving their exported names.
#pragma once

#include <string>

namespace platform {

// A loaded library: HMODULE on Windows, the dlopen handle elsewhere.
using ModuleHandle = void*;

// Loads a library by its bare file name through the platform's own search
// rules. The current directory is never searched (dlopen does not; on
// Windows only the default safe directories are). Returns nullptr when no
// library could be loaded.
ModuleHandle LoadLibraryByName(const char* fileName);

// Why the last LoadLibraryByName on this thread failed, in the system's
// words: the dynamic loader's text on POSIX (which names the file it could
// not find or load, or a library that one needs), the text of the system
// error code on Windows.
std::string LastLoadErrorText();

// The address exported under exactly `name`, or nullptr when the library
// lacks it. `module` must be a handle from this layer that is still loaded.
void* ResolveSymbol(ModuleHandle module, const char* name);

// Frees a library loaded by this layer. The result is not reported.
void FreeLibraryModule(ModuleHandle module);

}  // namespace platform
