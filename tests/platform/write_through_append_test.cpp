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

using test_support::AnotherWriter;
using test_support::Exists;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

TEST(AppendWriteThrough, CreatesAndAppendsWithoutTruncating) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    const Status first = AppendWriteThrough(log, "J2000001\t12/15/26 10:00:00\r\n");
    EXPECT_TRUE(first.Ok());
    EXPECT_EQ(first.SystemText(), "");
    EXPECT_TRUE(AppendWriteThrough(log, "J2000002\t12/15/26 10:00:01\r\n").Ok());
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
        EXPECT_FALSE(file.OpenResult().Ok()) << c.path;
        EXPECT_EQ(file.OpenResult().SystemText(), SystemErrorText(c.error)) << c.path;
        EXPECT_FALSE(file.Append("new\r\n").Ok()) << c.path;
        EXPECT_FALSE(file.Reserve(5).Ok()) << c.path;
        const Status direct = AppendWriteThrough(c.path, "new\r\n");
        EXPECT_FALSE(direct.Ok()) << c.path;
        EXPECT_EQ(direct.SystemText(), SystemErrorText(c.error)) << c.path;
    }
    holder.Release();
    EXPECT_FALSE(Exists(dir.File("no-such-folder")));
    EXPECT_EQ(ReadFile(readOnly), "old\r\n");
    EXPECT_EQ(ReadFile(busy), "old\r\n");
}

// A dry run's open: the log as a click opens it, but nothing is made where
// there is none.
TEST(AppendFile, AnOpenOfExistingFilesOnlyMakesNothing) {
    TempDir dir;
    for (const std::string& missing : {dir.File("prod.log"), dir.File("no-such-folder/prod.log")}) {
        const AppendFile file(missing, AppendFile::Creation::ExistingOnly);
        EXPECT_TRUE(file.OpenResult().IsNotFound()) << missing << ": " << file.OpenResult().SystemText();
        EXPECT_FALSE(Exists(missing));
    }
    EXPECT_FALSE(Exists(dir.File("no-such-folder")));
    const std::string log = dir.File("existing.log");
    WriteFile(log, "old\r\n");
    {
        const AppendFile file(log, AppendFile::Creation::ExistingOnly);
        EXPECT_TRUE(file.OpenResult().Ok()) << file.OpenResult().SystemText();
    }
    EXPECT_EQ(ReadFile(log), "old\r\n");
    // Refused as the click's open refuses it.
    test_support::MakeReadOnly(log);
    const AppendFile readOnly(log, AppendFile::Creation::ExistingOnly);
    EXPECT_FALSE(readOnly.OpenResult().Ok());
    EXPECT_FALSE(readOnly.OpenResult().IsNotFound());
    EXPECT_EQ(readOnly.OpenResult().SystemText(), SystemErrorText(test_support::kAccessDeniedError));
}

TEST(AppendFile, OpenedAheadAppendsRecordsAtTheEnd) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    WriteFile(log, "old\r\n");
    {
        AppendFile file(log);
        EXPECT_TRUE(file.OpenResult().Ok());
        EXPECT_EQ(file.OpenResult().SystemText(), "");
        EXPECT_EQ(ReadFile(log), "old\r\n");  // the open writes nothing
        EXPECT_TRUE(file.Reserve(29).Ok());
        EXPECT_EQ(ReadFile(log), "old\r\n");  // nor does the reservation
        EXPECT_TRUE(file.Append("J2000001\t12/15/26 10:00:00\r\n").Ok());
        EXPECT_TRUE(file.Append("J2000002\t12/15/26 10:00:01\r\n").Ok());
    }
    EXPECT_EQ(ReadFile(log), "old\r\nJ2000001\t12/15/26 10:00:00\r\nJ2000002\t12/15/26 10:00:01\r\n");
    EXPECT_TRUE(test_support::AnotherWriterMayTake(log));  // closed with the object
}

TEST(AppendFile, AFolderIsRefusedAtTheOpen) {
    TempDir dir;
    const AppendFile file(dir.path());
    EXPECT_FALSE(file.OpenResult().Ok());
    EXPECT_NE(file.OpenResult().SystemText(), "");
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
    const Status result = AppendWriteThrough(log, "new\r\n");
    closer.join();

    EXPECT_TRUE(result.Ok()) << result.SystemText();
    EXPECT_EQ(ReadFile(log), "other\r\nnew\r\n");
}

}  // namespace
}  // namespace platform
