#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/dynamic_library.h"
#include "tests/support/temp_dir.h"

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

TEST(DynamicLibrary, MissingLibraryGivesNull) {
    EXPECT_EQ(LoadLibraryByName("kalvane-no-such-library.dll"), nullptr);
    FreeLibraryModule(nullptr);
}

TEST(DynamicLibrary, TheCurrentDirectoryIsNotSearched) {
    test_support::TempDir dir;
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, dir.File("kalvane_probe_copy.dll"));
    wchar_t previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(std::filesystem::path(dir.path()).wstring().c_str()));
    ModuleHandle bare = LoadLibraryByName("kalvane_probe_copy.dll");
    ASSERT_TRUE(SetCurrentDirectoryW(previous));
    EXPECT_EQ(bare, nullptr);

    // The copy itself is loadable by its full path.
    ModuleHandle withFolder = LoadLibraryByName(dir.File("kalvane_probe_copy.dll").c_str());
    ASSERT_NE(withFolder, nullptr);
    auto* answer = reinterpret_cast<int (*)()>(ResolveSymbol(withFolder, "kalvane_probe_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    FreeLibraryModule(withFolder);
}

}  // namespace
}  // namespace platform
