#include "platform/checked_file.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/platform_error.h"
#include "platform/system_error_text.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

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
    WriteFile(dir.File("plain"), "x");
    EXPECT_EQ(OpenError(dir.File("libftchipid.so")), "File not found");
    EXPECT_EQ(OpenError(dir.File("plain/libftchipid.so")),
              dir.File("plain/libftchipid.so") + ": Not a directory");
}

TEST(CheckedLibraryFile, SizeAndContentsComeFromTheOpenFile) {
    TempDir dir;
    const std::string bytes(
        "\x7f"
        "ELF\0\xff\x01",
        7);
    WriteFile(dir.File("lib.so"), bytes);
    const CheckedLibraryFile file(dir.File("lib.so"));
    EXPECT_EQ(file.Size(), 7u);
    const std::vector<unsigned char> contents = file.ReadAll();
    EXPECT_EQ(std::string(contents.begin(), contents.end()), bytes);
}

// Nothing but a regular file is opened, and a FIFO without a writer does not
// block the open (the test would hang).
TEST(CheckedLibraryFile, AnythingButARegularFileIsRefusedWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    EXPECT_EQ(OpenError(dir.path()), dir.path() + ": Is a directory");
    EXPECT_EQ(OpenError(dir.File("fifo")), dir.File("fifo") + ": " + SystemErrorText(EINVAL));
    EXPECT_EQ(OpenError("/dev/null"), "/dev/null: " + SystemErrorText(EINVAL));
}

TEST(CheckedLibraryFile, LoadsTheCheckedBytesEvenWhenTheFileChangesAfterwards) {
    TempDir dir;
    const std::string path = dir.File("libftchipid.so");
    std::filesystem::copy_file(KALVANE_PROBE_LIBRARY_PATH, path);
    const CheckedLibraryFile file(path);
    const std::vector<unsigned char> checked = file.ReadAll();
    // Written in place, then replaced: neither reaches the loader.
    WriteFile(path, "not a library");
    WriteFile(dir.File("impostor"), "not a library either");
    ASSERT_EQ(rename(dir.File("impostor").c_str(), path.c_str()), 0);

    ModuleHandle module = file.LoadAsLibrary(checked);
    ASSERT_NE(module, nullptr);
    auto* answer = reinterpret_cast<int (*)()>(ResolveSymbol(module, "kalvane_probe_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    FreeLibraryModule(module);

    const CheckedLibraryFile impostor(path);
    EXPECT_EQ(impostor.LoadAsLibrary(impostor.ReadAll()), nullptr);
}

}  // namespace
}  // namespace platform
