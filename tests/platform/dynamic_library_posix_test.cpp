#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dynamic_library.h"
#include "tests/platform/probe_library.h"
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

// A name with a folder in it is a path, relative to the current directory.
TEST(DynamicLibrary, ARelativePathWithAFolderLoadsFromTheCurrentDirectory) {
    test_support::TempDir dir;
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, dir.File("libkalvane_probe_copy.so"));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ModuleHandle withFolder = LoadLibraryByName("./libkalvane_probe_copy.so");
    std::filesystem::current_path(previous);
    ASSERT_NE(withFolder, nullptr);
    EXPECT_EQ(ProbeAnswer(withFolder), 42);
    FreeLibraryModule(withFolder);
}

}  // namespace
}  // namespace platform
