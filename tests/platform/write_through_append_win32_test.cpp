#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/system_error_text.h"
#include "platform/write_through_append.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using Outcome = AppendResult::Outcome;
using test_support::Exists;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

std::wstring Wide(const std::string& path) {
    return std::filesystem::u8path(path).wstring();
}

// Another writer of the log, holding it open for writing.
HANDLE OpenAsSecondWriter(const std::string& path) {
    return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(AppendWriteThrough, CreatesAndAppendsWithoutTruncating) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    const AppendResult first = AppendWriteThrough(log, "J2000001\t12/15/26 10:00:00\r\n");
    EXPECT_EQ(first.outcome, Outcome::Written);
    EXPECT_EQ(first.systemText, "");
    EXPECT_EQ(AppendWriteThrough(log, "J2000002\t12/15/26 10:00:01\r\n").outcome, Outcome::Written);
    EXPECT_EQ(ReadFile(log), "J2000001\t12/15/26 10:00:00\r\nJ2000002\t12/15/26 10:00:01\r\n");
    // Closed again: a second writer gets the file.
    const HANDLE writer = OpenAsSecondWriter(log);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

TEST(AppendWriteThrough, OpenFailuresCarryTheSystemText) {
    TempDir dir;
    const std::string readOnly = dir.File("read-only.log");
    WriteFile(readOnly, "old\r\n");
    ASSERT_TRUE(SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));

    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {dir.File("no-such-folder/prod.log"), ERROR_PATH_NOT_FOUND},
        {readOnly, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        const AppendResult result = AppendWriteThrough(c.path, "new\r\n");
        EXPECT_EQ(result.outcome, Outcome::OpenFailed) << c.path;
        EXPECT_EQ(result.systemText, SystemErrorText(static_cast<int>(c.error))) << c.path;
    }
    EXPECT_FALSE(Exists(dir.File("no-such-folder")));
    EXPECT_EQ(ReadFile(readOnly), "old\r\n");
    SetFileAttributesW(Wide(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(AppendWriteThrough, ASecondWriterThatStaysMakesTheOpenFailAfterABoundedWait) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    WriteFile(log, "old\r\n");
    const HANDLE writer = OpenAsSecondWriter(log);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);

    const AppendResult result = AppendWriteThrough(log, "new\r\n");
    CloseHandle(writer);

    EXPECT_EQ(result.outcome, Outcome::OpenFailed);
    EXPECT_EQ(result.systemText, SystemErrorText(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadFile(log), "old\r\n");
}

TEST(AppendWriteThrough, WaitsForASecondWriterThatCloses) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    WriteFile(log, "old\r\n");
    const HANDLE writer = OpenAsSecondWriter(log);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::thread closer([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        DWORD written = 0;
        ::WriteFile(writer, "other\r\n", 7, &written, nullptr);
        CloseHandle(writer);
    });
    const AppendResult result = AppendWriteThrough(log, "new\r\n");
    closer.join();

    EXPECT_EQ(result.outcome, Outcome::Written) << result.systemText;
    EXPECT_EQ(ReadFile(log), "other\r\nnew\r\n");
}

TEST(AppendWriteThrough, OthersMayReadWhileItAppends) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    WriteFile(log, "old\r\n");
    const HANDLE reader = CreateFileW(Wide(log).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(AppendWriteThrough(log, "new\r\n").outcome, Outcome::Written);
    CloseHandle(reader);
    EXPECT_EQ(ReadFile(log), "old\r\nnew\r\n");
}

}  // namespace
}  // namespace platform
