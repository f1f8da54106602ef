// What only the POSIX checked file does: FIFOs and devices, paths through
// a file, and a file that changes after its check.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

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

TEST(CheckedLibraryFile, APathThroughAFileCarriesTheFileNameAndTheSystemText) {
    TempDir dir;
    WriteFile(dir.File("plain"), "x");
    EXPECT_EQ(OpenError(dir.File("plain/libftchipid.so")),
              dir.File("plain/libftchipid.so") + ": Not a directory");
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
    EXPECT_EQ(ProbeAnswer(module), 42);
    FreeLibraryModule(module);

    const CheckedLibraryFile impostor(path);
    EXPECT_EQ(impostor.LoadAsLibrary(impostor.ReadAll()), nullptr);
}

}  // namespace
}  // namespace platform
