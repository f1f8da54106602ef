#include "platform/dynamic_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

TEST(DynamicLibrary, LoadsByBareNameAndResolvesExactNames) {
    ModuleHandle math = LoadLibraryByName("libm.so.6");
    ASSERT_NE(math, nullptr);
    auto* cosine = reinterpret_cast<double (*)(double)>(ResolveSymbol(math, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(ResolveSymbol(math, "COS"), nullptr);
    EXPECT_EQ(ResolveSymbol(math, "kalvane_probe_answer"), nullptr);
    FreeLibraryModule(math);
}

TEST(DynamicLibrary, MissingLibraryGivesNull) {
    EXPECT_EQ(LoadLibraryByName("libkalvane-no-such-library.so"), nullptr);
    FreeLibraryModule(nullptr);
}

TEST(DynamicLibrary, TheCurrentDirectoryIsNotSearched) {
    test_support::TempDir dir;
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, dir.File("libkalvane_probe_copy.so"));
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ModuleHandle bare = LoadLibraryByName("libkalvane_probe_copy.so");
    ModuleHandle withFolder = LoadLibraryByName("./libkalvane_probe_copy.so");
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(bare, nullptr);
    ASSERT_NE(withFolder, nullptr);  // the copy itself is loadable
    auto* answer = reinterpret_cast<int (*)()>(ResolveSymbol(withFolder, "kalvane_probe_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    FreeLibraryModule(withFolder);
}

}  // namespace
}  // namespace platform
