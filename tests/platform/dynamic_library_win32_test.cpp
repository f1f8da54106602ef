#include <gtest/gtest.h>
#include <windows.h>

#include "platform/dynamic_library.h"

namespace platform {
namespace {

TEST(DynamicLibrary, LoadsByBareNameAndResolvesExactNames) {
    ModuleHandle kernel = LoadLibraryByName("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    auto* processId = reinterpret_cast<DWORD(WINAPI*)()>(ResolveSymbol(kernel, "GetCurrentProcessId"));
    ASSERT_NE(processId, nullptr);
    EXPECT_EQ(processId(), GetCurrentProcessId());
    EXPECT_EQ(ResolveSymbol(kernel, "getcurrentprocessid"), nullptr);
    FreeLibraryModule(kernel);
}

}  // namespace
}  // namespace platform
