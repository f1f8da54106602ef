// The production log's open and append as both platforms keep them; each platform's
// own cases are in write_through_append_posix_test.cpp and
// write_through_append_win32_test.cpp.
#include "platform/write_through_append.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/system_error_text.h"
#include "tests/support/file_writers.h"
#include "tests/support/system_codes.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using Outcome = AppendResult::Outcome;
using test_support::AnotherWriter;
using test_support::Exists;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

TEST(AppendWriteThrough, CreatesAndAppendsWithoutTruncating) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    const AppendResult first = AppendWriteThrough(log, "J2000001\t12/15/26 10:00:00\r\n");
    EXPECT_EQ(first.outcome, Outcome::Written);
    EXPECT_EQ(first.systemText, "");
    EXPECT_EQ(AppendWriteThrough(log, "J2000002\t12/15/26 10:00:01\r\n").outcome, Outcome::Written);
    EXPECT_EQ(ReadFile(log), "J2000001\t12/15/26 10:00:00\r\nJ2000002\t12/15/26 10:00:01\r\n");
    // Closed again: another writer gets the file.
    EXPECT_TRUE(test_support::AnotherWriterMayTake(log));
}

// The failures are found when the file is opened, before anything is
// appended; AppendWriteThrough reports them alike.
TEST(AppendFile, OpenFailuresAreFoundAtTheOpenWithTheSystemText) {
    TempDir dir;
    const std::string readOnly = dir.File("read-only.log");
    WriteFile(readOnly, "old\r\n");
    test_support::MakeReadOnly(readOnly);  // read-only for root too
    const std::string busy = dir.File("busy.log");
    WriteFile(busy, "old\r\n");
    AnotherWriter holder(busy);
    ASSERT_TRUE(holder.Holds());

    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir.File("no-such-folder/prod.log"), test_support::kNoSuchFolderError},
        {readOnly, test_support::kAccessDeniedError},
        // Held all through the wait.
        {busy, test_support::kHeldByAnotherError},
    };
    for (const auto& c : cases) {
        AppendFile file(c.path);
        EXPECT_EQ(file.OpenResult().outcome, Outcome::OpenFailed) << c.path;
        EXPECT_EQ(file.OpenResult().systemText, SystemErrorText(c.error)) << c.path;
        EXPECT_EQ(file.Append("new\r\n").outcome, Outcome::OpenFailed) << c.path;
        EXPECT_EQ(file.Reserve(5).outcome, Outcome::OpenFailed) << c.path;
        const AppendResult direct = AppendWriteThrough(c.path, "new\r\n");
        EXPECT_EQ(direct.outcome, Outcome::OpenFailed) << c.path;
        EXPECT_EQ(direct.systemText, SystemErrorText(c.error)) << c.path;
    }
    holder.Release();
    EXPECT_FALSE(Exists(dir.File("no-such-folder")));
    EXPECT_EQ(ReadFile(readOnly), "old\r\n");
    EXPECT_EQ(ReadFile(busy), "old\r\n");
}

TEST(AppendFile, OpenedAheadAppendsRecordsAtTheEnd) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    WriteFile(log, "old\r\n");
    {
        AppendFile file(log);
        EXPECT_EQ(file.OpenResult().outcome, Outcome::Written);
        EXPECT_EQ(file.OpenResult().systemText, "");
        EXPECT_EQ(ReadFile(log), "old\r\n");  // the open writes nothing
        EXPECT_EQ(file.Reserve(29).outcome, Outcome::Written);
        EXPECT_EQ(ReadFile(log), "old\r\n");  // nor does the reservation
        EXPECT_EQ(file.Append("J2000001\t12/15/26 10:00:00\r\n").outcome, Outcome::Written);
        EXPECT_EQ(file.Append("J2000002\t12/15/26 10:00:01\r\n").outcome, Outcome::Written);
    }
    EXPECT_EQ(ReadFile(log), "old\r\nJ2000001\t12/15/26 10:00:00\r\nJ2000002\t12/15/26 10:00:01\r\n");
    EXPECT_TRUE(test_support::AnotherWriterMayTake(log));  // closed with the object
}

TEST(AppendFile, AFolderIsRefusedAtTheOpen) {
    TempDir dir;
    const AppendFile file(dir.path());
    EXPECT_EQ(file.OpenResult().outcome, Outcome::OpenFailed);
    EXPECT_NE(file.OpenResult().systemText, "");
}

TEST(AppendWriteThrough, WaitsForAnotherWriterThatLetsGo) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    WriteFile(log, "old\r\n");
    AnotherWriter holder(log);
    ASSERT_TRUE(holder.Holds());
    std::thread closer([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.Write("other\r\n");
        holder.Release();
    });
    const AppendResult result = AppendWriteThrough(log, "new\r\n");
    closer.join();

    EXPECT_EQ(result.outcome, Outcome::Written) << result.systemText;
    EXPECT_EQ(ReadFile(log), "other\r\nnew\r\n");
}

}  // namespace
}  // namespace platform
