// What only the Windows checked file does: nobody may change the file
// while it is held, and a missing folder is the system's error.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/checked_file.h"
#include "platform/system_error_text.h"
#include "tests/platform/checked_file_open_error.h"
#include "tests/platform/probe_library.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

TEST(CheckedLibraryFile, AMissingFolderCarriesTheFileNameAndTheSystemText) {
    TempDir dir;
    const std::string missingFolder = dir.File("no-such-folder/ftchipid.dll");
    EXPECT_EQ(OpenError(missingFolder), missingFolder + ": " + SystemErrorText(ERROR_PATH_NOT_FOUND));
}

// Between the check and the load nobody can write, rename or delete the
// file; the checked library itself is loaded, by its full path.
TEST(CheckedLibraryFile, TheFileCannotChangeBetweenCheckAndLoad) {
    TempDir dir;
    const std::string path = dir.File("ftchipid.dll");
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, path);
    WriteFile(dir.File("impostor.dll"), "not a library");
    const std::filesystem::path library = std::filesystem::u8path(path);
    const std::filesystem::path impostorFile = std::filesystem::u8path(dir.File("impostor.dll"));
    {
        const CheckedLibraryFile file(path);
        const std::vector<unsigned char> checked = file.ReadAll();

        const HANDLE writer = CreateFileW(library.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(MoveFileExW(impostorFile.c_str(), library.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_FALSE(DeleteFileW(library.c_str()));

        ModuleHandle module = file.LoadAsLibrary(checked);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(ProbeAnswer(module), 42);
        FreeLibraryModule(module);
    }
    // Released, the file can be replaced again.
    EXPECT_TRUE(MoveFileExW(impostorFile.c_str(), library.c_str(), MOVEFILE_REPLACE_EXISTING));
    const CheckedLibraryFile impostor(path);
    EXPECT_EQ(impostor.LoadAsLibrary(impostor.ReadAll()), nullptr);
}

}  // namespace
}  // namespace platform
