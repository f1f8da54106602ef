// The settings-file tables read from real files through the platform's own
// reader: the text rules on POSIX, GetPrivateProfileStringA on Windows. A
// case that fails on one platform only is a difference between the readers.
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "tests/platform/profile_cases.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Whether ProfileReader is the system's GetPrivateProfileStringA (Windows)
// rather than the text rules.
constexpr bool kTheSystemReads = KALVANE_SYSTEM_PROFILE_READER;

TEST(ProfileReader, FollowsTheSettingsFileRules) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    for (const LookupCase& c : ProfileLookupCases()) {
        WriteFile(ini, c.fileText);
        const bool readerDiffers = kTheSystemReads && c.systemReaderDiffers != nullptr;
        const std::string expected = readerDiffers ? c.systemReaderAnswer : c.expected;
        EXPECT_EQ(ProfileReader(ini).ReadString(c.section, c.key, "<default>"), expected) << c.what;
    }
}

TEST(ProfileReader, GivesTheCallersDefaultUnchanged) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[S]\r\nk=1\r\n");
    for (const std::string& fallback : {std::string(), std::string(" J2 "), std::string("\"q\"")}) {
        EXPECT_EQ(ProfileReader(ini).ReadString("S", "absent", fallback), fallback) << fallback;
    }
}

// A key that is absent differs from one present with an empty value, in a
// file, without the section, and without the file.
TEST(ProfileReader, FindTellsAnAbsentKeyFromAnEmptyOne) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    WriteFile(ini, "[S]\r\nempty=\r\nk= 1 \r\n");
    const ProfileReader reader(ini);
    EXPECT_EQ(reader.Find("S", "empty"), std::optional<std::string>(""));
    EXPECT_EQ(reader.Find("s", "K"), std::optional<std::string>("1"));
    EXPECT_EQ(reader.Find("S", "absent"), std::nullopt);
    EXPECT_EQ(reader.Find("T", "k"), std::nullopt);
    EXPECT_EQ(ProfileReader(dir.File("missing.ini")).Find("S", "k"), std::nullopt);
}

TEST(WriteProfileString, EveryStoreReadsBackThroughThePlatformsReader) {
    TempDir dir;
    const std::string ini = dir.File("k.ini");
    for (const EditCase& c : ProfileEditCases()) {
        WriteFile(ini, c.before);
        WriteProfileString(ini, c.section, c.key, c.value);
        EXPECT_EQ(ReadFile(ini), c.after) << c.what;
        EXPECT_EQ(ProfileReader(ini).ReadString(c.section, c.key, "<default>"), c.value) << c.what;
    }
}

}  // namespace
}  // namespace platform
