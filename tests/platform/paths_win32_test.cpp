#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/paths.h"

namespace platform {
namespace {

std::string CurrentDirectory() {
    return std::filesystem::current_path().u8string();
}

TEST(FullPath, FoldsDotsAgainstTheCurrentDirectoryWithoutTheFileSystem) {
    const std::string cwd = CurrentDirectory();
    EXPECT_EQ(FullPath(""), "");
    EXPECT_EQ(FullPath("no-such-file.log"), cwd + "\\no-such-file.log");
    EXPECT_EQ(FullPath("logs\\..\\.\\prod.log"), cwd + "\\prod.log");
    EXPECT_EQ(FullPath("C:\\a\\b\\..\\c"), "C:\\a\\c");
    EXPECT_EQ(FullPath("C:/a/./b"), "C:\\a\\b");
}

TEST(FullPath, KeepsCharactersBeyondTheAnsiCodePage) {
    // UTF-8 in, UTF-8 out: the wide API sees every character.
    const std::string czechAndGreek = "C:\\\xC4\x8D\xC3\xAD\x73lo\\\xCE\xB1.ini";  // Czech and Greek letters
    EXPECT_EQ(FullPath(czechAndGreek), czechAndGreek);
}

TEST(ProgramPath, IsTheRunningExecutable) {
    const std::string path = ProgramPath();
    EXPECT_EQ(std::filesystem::u8path(path).filename(), "kalvane_platform_tests.exe");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path))) << path;
}

TEST(UnsplitCommandLine, IsTheWholeLineWindowsHandedOver) {
    const std::optional<std::string> line = UnsplitCommandLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_NE(line->find("kalvane_platform_tests"), std::string::npos) << *line;
    EXPECT_STREQ(kPathSeparators, "\\:");
}

}  // namespace
}  // namespace platform
