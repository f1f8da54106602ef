// What only the Windows append does: others may read the log meanwhile,
// and no other writer gets it while it is open.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/write_through_append.h"
#include "tests/support/file_writers.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

TEST(AppendWriteThrough, OthersMayReadWhileItAppends) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    WriteFile(log, "old\r\n");
    const HANDLE reader =
        CreateFileW(std::filesystem::u8path(log).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(AppendWriteThrough(log, "new\r\n").Ok());
    CloseHandle(reader);
    EXPECT_EQ(ReadFile(log), "old\r\nnew\r\n");
}

// The open handle is the writers' lock, held from the open to the close:
// no other writer gets the file meanwhile.
TEST(AppendFile, HoldsTheFileFromTheOpenToTheClose) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    {
        AppendFile file(log);
        ASSERT_TRUE(file.OpenResult().Ok());
        EXPECT_FALSE(test_support::AnotherWriterMayTake(log));
        EXPECT_TRUE(file.Append("new\r\n").Ok());
        EXPECT_FALSE(test_support::AnotherWriterMayTake(log));
    }
    EXPECT_TRUE(test_support::AnotherWriterMayTake(log));
    EXPECT_EQ(ReadFile(log), "new\r\n");
}

}  // namespace
}  // namespace platform
