// The checked library file as both platforms keep it; each platform's own
// cases are in checked_file_posix_test.cpp and checked_file_win32_test.cpp.
#include "platform/checked_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/checked_file_open_error.h"
#include "tests/platform/probe_library.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

TEST(CheckedLibraryFile, AMissingFileOrAFolderIsRefused) {
    TempDir dir;
    EXPECT_EQ(OpenError(dir.File("ftchipid" + LibraryExtension())), "File not found");
    // The folder's name and the system's text.
    const std::string folderError = OpenError(dir.path());
    EXPECT_EQ(folderError.rfind(dir.path() + ": ", 0), 0u) << folderError;
    EXPECT_GT(folderError.size(), dir.path().size() + 2) << folderError;
}

TEST(CheckedLibraryFile, SizeAndContentsComeFromTheOpenFile) {
    TempDir dir;
    const std::string bytes(
        "\x7f"
        "ELF\0\xff\x01",
        7);
    WriteFile(dir.File("library"), bytes);
    const CheckedLibraryFile file(dir.File("library"));
    EXPECT_EQ(file.Size(), 7u);
    const std::vector<unsigned char> contents = file.ReadAll();
    EXPECT_EQ(std::string(contents.begin(), contents.end()), bytes);
}

TEST(CheckedLibraryFile, LoadsTheCheckedLibraryAndNothingElse) {
    TempDir dir;
    const std::string path = dir.File("ftchipid" + LibraryExtension());
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, path);
    {
        const CheckedLibraryFile file(path);
        ModuleHandle module = file.LoadAsLibrary(file.ReadAll());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(ProbeAnswer(module), 42);
        FreeLibraryModule(module);
    }
    WriteFile(path, "not a library");
    const CheckedLibraryFile impostor(path);
    EXPECT_EQ(impostor.LoadAsLibrary(impostor.ReadAll()), nullptr);
}

TEST(CheckedLibraryFile, ARelativePathLoadsTheFileItNames) {
    TempDir dir;
    const std::string name = "ftchipid" + LibraryExtension();
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, dir.File(name));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::u8path(dir.path()));
    ModuleHandle module = nullptr;
    {
        const CheckedLibraryFile file(name);
        module = file.LoadAsLibrary(file.ReadAll());
    }
    std::filesystem::current_path(previous);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ProbeAnswer(module), 42);
    FreeLibraryModule(module);
}

}  // namespace
}  // namespace platform
