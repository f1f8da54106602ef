// What only the POSIX append does: FIFOs and devices at the log's path,
// writers in other processes, the lock free between the open and the
// append, and a write cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <sstream>

#include "platform/system_error_text.h"
#include "platform/write_through_append.h"
#include "tests/support/file_writers.h"
#include "tests/support/full_disk_posix.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// A FIFO (with or without a reader), a device or a folder at the log's path
// is refused at once; none of them blocks the open (the test would hang).
TEST(AppendWriteThrough, AnythingButARegularFileIsRefusedWithoutBlocking) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const Status withoutReader = AppendWriteThrough(fifo, "line\r\n");
    EXPECT_FALSE(withoutReader.Ok());
    EXPECT_EQ(withoutReader.SystemText(), SystemErrorText(ENXIO));
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {{fifo, EINVAL}, {"/dev/full", EINVAL}, {dir.path(), EISDIR}};
    for (const auto& c : cases) {
        const Status result = AppendWriteThrough(c.path, "line\r\n");
        EXPECT_FALSE(result.Ok()) << c.path;
        EXPECT_EQ(result.SystemText(), SystemErrorText(c.error)) << c.path;
    }
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0);  // nothing reached the FIFO
    close(reader);
}

// Two writers append to one log in a loop, each waiting for the other's
// lock: every line arrives, whole.
TEST(AppendWriteThrough, WritersOfOneLogWaitForEachOther) {
    TempDir dir;
    const std::string log = dir.File("prod.log");
    constexpr int kLines = 300;
    const auto lineOf = [](char writer, int number) {
        return std::string(1, writer) + std::to_string(number) + std::string(40, writer) + "\r\n";
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    const char writer = child == 0 ? 'B' : 'A';
    int failures = 0;
    for (int number = 0; number < kLines; ++number)
        if (!AppendWriteThrough(log, lineOf(writer, number)).Ok()) ++failures;
    if (child == 0) _exit(failures == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer lost lines";

    std::istringstream lines(ReadFile(log));
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) seen.insert(line + "\n");
    std::set<std::string> expected;
    for (const char w : {'A', 'B'})
        for (int number = 0; number < kLines; ++number) expected.insert(lineOf(w, number));
    EXPECT_EQ(seen, expected);
    // Nothing else either: the lines account for every byte.
    std::size_t bytes = 0;
    for (const std::string& line : expected) bytes += line.size();
    EXPECT_EQ(ReadFile(log).size(), bytes);
}

// Lets a file grow only to `limit` bytes, so that a write is cut short.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    sighandler_t previousHandler_;
};

// A production log in a temporary folder, written with `contents` and then
// opened ahead.
struct OpenedLog {
    explicit OpenedLog(const std::string& contents) : file(Written(path, contents)) {}
    static const std::string& Written(const std::string& path, const std::string& contents) {
        WriteFile(path, contents);
        return path;
    }
    TempDir dir;
    const std::string path = dir.File("prod.log");
    AppendFile file;
};

// A write cut short by the file-size limit: the file is cut back to what it
// held, and the next line starts on a line of its own.
TEST(AppendFile, AShortWriteLeavesTheFileAsItWasAndTheNextLineWhole) {
    OpenedLog log("first\r\n");
    ASSERT_TRUE(log.file.OpenResult().Ok());
    Status result;
    {
        FileSizeLimit limit(10);
        result = log.file.Append("second\r\n");
    }
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.SystemText(), "No space left on device");
    EXPECT_EQ(ReadFile(log.path), "first\r\n");
    EXPECT_TRUE(test_support::AnotherWriterMayTake(log.path));  // the lock went with the append
    EXPECT_TRUE(log.file.Append("third\r\n").Ok());
    EXPECT_EQ(ReadFile(log.path), "first\r\nthird\r\n");
}

// Between the open and the append the lock is free for other stations; one
// that keeps it past the wait makes the append fail with nothing written.
TEST(AppendFile, TheLockIsTakenAgainForTheAppend) {
    OpenedLog log("old\r\n");
    ASSERT_TRUE(log.file.OpenResult().Ok());
    test_support::AnotherWriter other(log.path);
    ASSERT_TRUE(other.Holds());
    const Status result = log.file.Append("new\r\n");
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.SystemText(), SystemErrorText(EWOULDBLOCK));
    other.Release();
    EXPECT_EQ(ReadFile(log.path), "old\r\n");
    EXPECT_TRUE(log.file.Append("new\r\n").Ok());
    EXPECT_EQ(ReadFile(log.path), "old\r\nnew\r\n");
}

// The log line's room is had before the device is programmed: after a
// reservation the line goes in on a disk filled meanwhile, where a log
// without one fails; a reservation on the full disk is refused with the
// system's text, the log unchanged. (The logs that must need a new block
// of the disk for the line start empty: a line that fits into a block the
// file has already needs no room.)
TEST(AppendFile, AReservedLineGoesInOnAFullDisk) {
    const int result = test_support::RunOnSmallFileSystem(1 << 20, 16, [](const std::string& folder) {
        const std::string line = "J2000001;0403;6001;Měřič\r\n";
        AppendFile reserved(OpenedLog::Written(folder + "/reserved.log", "old\r\n"));
        AppendFile unreserved(OpenedLog::Written(folder + "/unreserved.log", ""));
        AppendFile late(OpenedLog::Written(folder + "/late.log", ""));
        const Status reservation = reserved.Reserve(line.size());
        if (!reservation.Ok()) {
            std::fprintf(stderr, "not reserved: %s\n", reservation.SystemText().c_str());
            return 1;
        }
        if (!test_support::FillFileSystem(folder)) return 2;
        const Status refused = late.Reserve(line.size());
        if (refused.Ok() || refused.SystemText() != SystemErrorText(ENOSPC) ||
            !ReadFile(folder + "/late.log").empty()) {
            std::fprintf(stderr, "a reservation on the full disk gave \"%s\"\n",
                         refused.SystemText().c_str());
            return 3;
        }
        if (unreserved.Append(line).Ok()) {
            std::fprintf(stderr, "the disk was not full\n");
            return 4;
        }
        const Status appended = reserved.Append(line);
        if (!appended.Ok() || ReadFile(folder + "/reserved.log") != "old\r\n" + line) {
            std::fprintf(stderr, "the reserved line failed: %s\n", appended.SystemText().c_str());
            return 5;
        }
        return 0;
    });
    if (result == test_support::kNoSmallFileSystem) GTEST_SKIP() << "no file system of the test's own here";
    EXPECT_EQ(result, 0);
}

TEST(AppendFile, AReservationPastTheFileSizeLimitIsRefused) {
    OpenedLog log("first\r\n");
    Status result;
    {
        FileSizeLimit limit(20);
        EXPECT_TRUE(log.file.Reserve(13).Ok());
        result = log.file.Reserve(14);
    }
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.SystemText(), SystemErrorText(EFBIG));
    EXPECT_EQ(ReadFile(log.path), "first\r\n");
}

}  // namespace
}  // namespace platform
