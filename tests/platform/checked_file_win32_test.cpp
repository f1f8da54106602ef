#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/checked_file.h"
#include "platform/platform_error.h"
#include "platform/system_error_text.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

std::wstring Wide(const std::string& path) {
    return std::filesystem::u8path(path).wstring();
}

std::string OpenError(const std::string& path) {
    try {
        CheckedLibraryFile file(path);
    } catch (const PlatformError& error) {
        return error.what();
    }
    return "opened";
}

TEST(CheckedLibraryFile, OpenErrorsCarryTheFileNameAndTheSystemText) {
    TempDir dir;
    EXPECT_EQ(OpenError(dir.File("ftchipid.dll")), "File not found");
    const std::string missingFolder = dir.File("no-such-folder/ftchipid.dll");
    EXPECT_EQ(OpenError(missingFolder), missingFolder + ": " + SystemErrorText(ERROR_PATH_NOT_FOUND));
}

TEST(CheckedLibraryFile, SizeAndContentsComeFromTheOpenFile) {
    TempDir dir;
    const std::string bytes("MZ\0\xff\x01", 5);
    WriteFile(dir.File("lib.dll"), bytes);
    const CheckedLibraryFile file(dir.File("lib.dll"));
    EXPECT_EQ(file.Size(), 5u);
    const std::vector<unsigned char> contents = file.ReadAll();
    EXPECT_EQ(std::string(contents.begin(), contents.end()), bytes);
}

// Between the check and the load nobody can write, rename or delete the
// file; the checked library itself is loaded, by its full path.
TEST(CheckedLibraryFile, TheFileCannotChangeBetweenCheckAndLoad) {
    TempDir dir;
    const std::string path = dir.File("ftchipid.dll");
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, path);
    WriteFile(dir.File("impostor.dll"), "not a library");
    {
        const CheckedLibraryFile file(path);
        const std::vector<unsigned char> checked = file.ReadAll();

        const HANDLE writer =
            CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(MoveFileExW(Wide(dir.File("impostor.dll")).c_str(), Wide(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING));
        EXPECT_FALSE(DeleteFileW(Wide(path).c_str()));

        ModuleHandle module = file.LoadAsLibrary(checked);
        ASSERT_NE(module, nullptr);
        auto* answer = reinterpret_cast<int (*)()>(ResolveSymbol(module, "kalvane_probe_answer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        FreeLibraryModule(module);
    }
    // Released, the file can be replaced again.
    EXPECT_TRUE(
        MoveFileExW(Wide(dir.File("impostor.dll")).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING));
    const CheckedLibraryFile impostor(path);
    EXPECT_EQ(impostor.LoadAsLibrary(impostor.ReadAll()), nullptr);
}

TEST(CheckedLibraryFile, ARelativePathLoadsTheFileItNames) {
    TempDir dir;
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, dir.File("ftchipid.dll"));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::u8path(dir.path()));
    ModuleHandle module = nullptr;
    {
        const CheckedLibraryFile file("ftchipid.dll");
        module = file.LoadAsLibrary(file.ReadAll());
    }
    std::filesystem::current_path(previous);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(ResolveSymbol(module, "kalvane_probe_answer"), nullptr);
    FreeLibraryModule(module);
}

}  // namespace
}  // namespace platform
