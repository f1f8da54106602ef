// Loading libraries as both platforms do it; each platform's system library
// is loaded in dynamic_library_posix_test.cpp and dynamic_library_win32_test.cpp.
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/probe_library.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

TEST(DynamicLibrary, MissingLibraryGivesNull) {
    EXPECT_EQ(LoadLibraryByName(("kalvane-no-such-library" + LibraryExtension()).c_str()), nullptr);
    FreeLibraryModule(nullptr);
}

TEST(DynamicLibrary, TheCurrentDirectoryIsNotSearched) {
    test_support::TempDir dir;
    const std::string name = "kalvane_probe_copy" + LibraryExtension();
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, dir.File(name));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::u8path(dir.path()));
    ModuleHandle bare = LoadLibraryByName(name.c_str());
    std::filesystem::current_path(previous);
    EXPECT_EQ(bare, nullptr);

    // The copy itself is loadable by its full path.
    ModuleHandle withFolder = LoadLibraryByName(dir.File(name).c_str());
    ASSERT_NE(withFolder, nullptr);
    EXPECT_EQ(ProbeAnswer(withFolder), 42);
    FreeLibraryModule(withFolder);
}

}  // namespace
}  // namespace platform
