#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/paths_lexical.h"
#include "platform/platform_error.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

TEST(LexicalFullPath, FoldsComponentsWithoutTheFileSystem) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"prod.log", "/work/dir/prod.log"},
        {"./logs/../prod.log", "/work/dir/prod.log"},
        {"../../../../x", "/x"},
        {"..", "/work"},
        {"a//b/./c", "/work/dir/a/b/c"},
        {"logs/", "/work/dir/logs/"},
        {"/abs/./p/../q", "/abs/q"},
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {".", "/work/dir"},
    };
    for (const auto& c : cases) EXPECT_EQ(LexicalFullPath(c.path, "/work/dir"), c.expected) << c.path;
}

TEST(FullPath, ResolvesAgainstTheCurrentDirectoryWithoutFollowingLinks) {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(FullPath("no-such-file.log"), std::string(cwd) + "/no-such-file.log");
    EXPECT_EQ(FullPath("/proc/self/../self"), "/proc/self");
}

TEST(FullPath, ARemovedCurrentDirectoryIsAnError) {
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    std::string gone = test_support::TempDir().path();  // removed again at once
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    rmdir(gone.c_str());
    EXPECT_THROW(FullPath("prod.log"), PlatformError);
    EXPECT_EQ(FullPath("/abs/prod.log"), "/abs/prod.log");
    ASSERT_EQ(chdir(previous), 0);
}

TEST(ProgramPath, IsTheRunningExecutable) {
    char expected[PATH_MAX];
    ASSERT_NE(realpath(KALVANE_PLATFORM_TESTS_PATH, expected), nullptr);
    EXPECT_EQ(ProgramPath(), expected);
}

}  // namespace
}  // namespace platform
