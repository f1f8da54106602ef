/*
 * Checks how the program's own path yields its settings file and its title, and how error texts
 * are finished. The path functions take the separators as an argument, so Windows and POSIX rules
 * are both tested on one platform. They first find the file name after the last separator; the
 * settings path then cuts it at its last dot and the title at its first. Choosing between two
 * settings files works on plain flags and needs no file system.
 */
#include "rules/program_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvane {

namespace {

const std::string kWindows = "\\:";
const std::string kPosix = "/";

struct PathCase {
    std::string path;
    std::string separators;
    std::string expected;
};

TEST(SettingsPathForProgram, ReplacesTheExtensionOfTheFileNameOnly) {
    // A dot in a folder name is no extension, and the colon ends a drive even without a backslash,
    // as in D:.x\prog. In the last case the whole of a\b.old\prog is one file name, so it is cut
    // after the b.
    const PathCase cases[] = {
        {"C:\\Tools\\prog.exe", kWindows, "C:\\Tools\\prog.ini"},
        {"C:\\Tools.old\\prog", kWindows, "C:\\Tools.old\\prog.ini"},
        {"C:prog", kWindows, "C:prog.ini"},
        {"D:.x\\prog", kWindows, "D:.x\\prog.ini"},
        {"/opt/kalvane/kalvane", kPosix, "/opt/kalvane/kalvane.ini"},
        {"/opt/k.d/kalvane", kPosix, "/opt/k.d/kalvane.ini"},
        {"/opt/kalvane/kalvane.bin.exe", kPosix, "/opt/kalvane/kalvane.bin.ini"},
        {"prog.", kPosix, "prog.ini"},
        {"", kPosix, ".ini"},
        // A backslash is no separator on POSIX.
        {"/opt/a\\b.old\\prog", kPosix, "/opt/a\\b.ini"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SettingsPathForProgram(c.path, c.separators), c.expected);
    }
}

TEST(DefaultSettingsPath, BesideTheProgramWhereThatCanWorkElseThePerUserFile) {
    const std::string beside = "/usr/local/bin/kalvane.ini";
    const std::string perUser = "/home/op/.config/kalvane/kalvane.ini";
    const struct {
        bool exists;
        bool folderTakesNewFiles;
        std::string perUserPath;
        std::string expected;
    } cases[] = {
        {false, true, perUser, beside},   {true, true, perUser, beside}, {true, false, perUser, beside},
        {false, false, perUser, perUser}, {false, false, "", beside},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultSettingsPath(beside, c.exists, c.folderTakesNewFiles, c.perUserPath), c.expected)
            << c.exists << c.folderTakesNewFiles << c.perUserPath;
    }
}

TEST(ApplicationTitle, IsTheNameBeforeItsFirstDotWithLowerCaseTail) {
    // Lowering follows code page 1250: C8 becomes E8, but 8A becomes 9A, and D7, the
    // multiplication sign, stays although it lies among the capitals.
    const PathCase cases[] = {
        {"C:\\Tools\\PROG.EXE", kWindows, "Prog"},
        {"D:KALVANE.EXE", kWindows, "Kalvane"},
        {"C:\\Tools.old\\MyTool", kWindows, "Mytool"},
        {"/opt/kalvane/Kalvane.bin.x", kPosix, "Kalvane"},
        {"/opt/kalvane/kALVANE", kPosix, "kalvane"},
        // Code page 1250: the first letter stays, the capitals after it are lowered.
        {"/opt/\x8AKODA.exe", kPosix, "\x8Akoda"},
        {"C:\\Tools\\\xC8"
         "ERN\xDD \xD8"
         "E\x8A\x8E.EXE",
         kWindows,
         "\xC8"
         "ern\xFD \xF8"
         "e\x9A\x9E"},  // ČERNÝ ŘEŠŽ
        {"/opt/PROG\xC8\xD7.exe", kPosix, "Prog\xE8\xD7"},
        {"/usr/bin/.hidden", kPosix, ""},
        {"/", kPosix, ""},
        {"X", kPosix, "X"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ApplicationTitle(c.path, c.separators), c.expected);
    }
}

TEST(EscapedErrorText, AddsAFullStopAfterAByteAboveTheFullStop) {
    // The full stop is byte 46, so 45 gets none and 47 does. E9 counts as 233; as a signed char it
    // would be -23 and get none.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Unable to write to /tmp/k.ini", "Unable to write to /tmp/k.ini."},
        {"Done.", "Done."},
        {"a-", "a-"},   // 45
        {"a/", "a/."},  // 47
        {"a,", "a,"},
        {"a ", "a "},
        {"a\r\n", "a\r\n"},
        {"a0", "a0."},
        {"P\xF8\xEDli\xB9 dlouh\xE9", "P\xF8\xEDli\xB9 dlouh\xE9."},  // a byte above 127 counts unsigned
    };
    for (const auto& [message, report] : cases) EXPECT_EQ(EscapedErrorText(message), report) << message;
}

}  // namespace

}  // namespace kalvane
