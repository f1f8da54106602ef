// kalvane-station import-template as a person runs it: its own process, a
// template written for the test and a settings file with comments, CR LF
// line ends and keys the template does not touch.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/code_page.h"
#include "platform/settings_lock.h"
#include "tests/rules/template_files.h"
#include "tests/station/station_process.h"
#include "tests/support/temp_dir.h"

namespace kalvane {

namespace {

using test_templates::TemplateText;
using test_templates::TemplateValues;
using test_templates::Utf16WithMark;

// The tests compare the written file with pieces of this text spelled out again, so a change here
// must be carried into expectedStart, expectedEnd and the old values looked for in the output.
const char* const kSettings =
    "; the line's settings\r\n"
    "[Serial]\r\n"
    "Prefix=J2\r\n"
    "SN=J2000041\r\n"
    "LogFile=production.log\r\n"
    "\r\n"
    "[USB]\r\n"
    "; our customer's IDs\r\n"
    "VID=0x0403\r\n"
    "PID=0x6001\r\n"
    "Description=Old\r\n"
    "MaxPower=100\r\n"
    "SpecialOptions=STORECHIPID\r\n";

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). "Měřič" is 8 bytes but gives
// 5: of ě, stored as C4 9B, C4 counts and 9B does not.
std::size_t CharacterCount(const std::string& utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// Each test runs with a temporary folder as the current one, so the bare file names mean the same
// file to the test and to the station process it starts. The current folder belongs to the whole
// process, so these tests cannot share it with other threads.
class TemplateImportTest : public ::testing::Test {
public:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        test_support::WriteFile("kalvane.ini", kSettings);
    }
    // Leaves the folder before folder_ is destroyed with the fixture; Windows does not remove a
    // folder that is some process's current one.
    void TearDown() override { std::filesystem::current_path(previous_); }

    // Replaces template.xml but leaves kalvane.ini as the test last had it. The station runs
    // without the D2XX library, which an import must not need.
    static StationRun Import(const std::string& templateBytes, const std::string& options = "--write") {
        test_support::WriteFile("template.xml", templateBytes);
        return RunStation("import-template template.xml -I kalvane.ini " + options, false);
    }
    static std::string Settings() { return test_support::ReadFile("kalvane.ini"); }

private:
    test_support::TempDir folder_;
    std::filesystem::path previous_;
};

TEST_F(TemplateImportTest, WritesTheKeysOfEachFamilysTemplateInUtf8AndUtf16) {
    const struct {
        const char* type;
        const char* description;  // the family's longest: 34, 29 and 33 characters
    } kChips[] = {
        {"FT232R", "Měřič teploty s rozhraním USB 232"},
        {"FT X Series", "Měřič teploty s rozhraním USB"},
        {"FT4232H", "Čtyřnásobný převodník USB-RS232 A"},
    };
    for (const auto& chip : kChips) {
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(std::string(chip.type) + (utf16 ? " UTF-16" : " UTF-8"));
            // Each pass needs the settings fresh: after the first one PID is already 0x6015 and
            // SELFPOWERED is already set, so the old value expected below would be gone.
            test_support::WriteFile("kalvane.ini", kSettings);
            TemplateValues values;
            values.type = chip.type;
            values.productId = "6015";
            values.description = chip.description;
            values.selfPowered = "true";
            values.maxPower = "150";
            // The encoding named here and the conversion in the next line follow the same flag, so
            // that the name and the bytes agree.
            const std::string text = TemplateText(values, utf16 ? "utf-16" : "utf-8");
            const StationRun run = Import(utf16 ? Utf16WithMark(text) : text, "--write --json");
            ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_NE(run.out.find(R"("key":"PID","old":"0x6001","new":"0x6015")"), std::string::npos)
                << run.out;
            // The manufacturer is only reported: the byte comparisons below leave no room for it
            // in the settings.
            EXPECT_NE(
                run.out.find(
                    R"("field":"USB_String_Descriptors/Manufacturer","value":"FTDI","reason":"manufacturer")"),
                std::string::npos);
            // Every other byte as it was: the comments, the line ends, SN,
            // the log; the description in code page 1250.
            const std::string written = Settings();
            const std::string expectedStart =
                "; the line's "
                "settings\r\n[Serial]\r\nPrefix=J2\r\nSN=J2000041\r\nLogFile=production.log\r\n\r\n"
                "[USB]\r\n; our customer's IDs\r\nVID=0x0403\r\nPID=0x6015\r\nDescription=";
            EXPECT_EQ(written.substr(0, expectedStart.size()), expectedStart);
            // The self-powered flag joins the options already there, so STORECHIPID has to survive
            // in front of it.
            const std::string expectedEnd = "\r\nMaxPower=150\r\nSpecialOptions=STORECHIPID,SELFPOWERED\r\n";
            // Stops the test before the subtractions below could wrap around: sizes are unsigned,
            // and a file shorter than the two ends together would give a huge length.
            ASSERT_GT(written.size(), expectedStart.size() + expectedEnd.size());
            EXPECT_EQ(written.substr(written.size() - expectedEnd.size()), expectedEnd);
            const std::string description = written.substr(
                expectedStart.size(), written.size() - expectedStart.size() - expectedEnd.size());
            EXPECT_EQ(platform::Cp1250ToUtf8(description), chip.description);
            // One byte per character proves the code page: left in UTF-8, each accented letter
            // would take two.
            EXPECT_EQ(description.size(), CharacterCount(chip.description));
        }
    }
}

TEST_F(TemplateImportTest, WithoutWriteShowsOldBesideNewAndChangesNothing) {
    TemplateValues values;
    values.productId = "6015";
    // The empty options replace the default --write.
    const StationRun run = Import(TemplateText(values), "");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("I_TEMPLATE_SETTING section=USB key=PID old=0x6001 new=0x6015"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("W_TEMPLATE_NOT_CARRIED"), std::string::npos);
    EXPECT_NE(run.out.find("written=false"), std::string::npos);
    EXPECT_EQ(Settings(), kSettings);
}

// The same settings without the mark get their description in code page 1250 in the test above;
// here the three-byte mark at the front must keep it in UTF-8, and must itself stay.
TEST_F(TemplateImportTest, KeepsAUtf8SettingsFileUtf8) {
    test_support::WriteFile("kalvane.ini", std::string("\xEF\xBB\xBF") + kSettings);
    TemplateValues values;
    values.description = "Měřič";
    ASSERT_EQ(Import(Utf16WithMark(TemplateText(values, "utf-16"))).exitCode, 0);
    EXPECT_NE(Settings().find("\r\nDescription=Měřič\r\n"), std::string::npos) << Settings();
    EXPECT_EQ(Settings().rfind("\xEF\xBB\xBF; the line's settings\r\n", 0), 0u);
}

TEST_F(TemplateImportTest, EveryBadTemplateLeavesTheSettingsByteForByte) {
    TemplateValues nonHex;
    nonHex.vendorId = "04G3";
    TemplateValues outOfRange;
    // Read as hexadecimal this is 65536, one more than a 16-bit ID can hold.
    outOfRange.productId = "10000";
    TemplateValues overBudget;
    overBudget.type = "FT X Series";
    // One character more than the 29 that the first test gets accepted for this family.
    overBudget.description = std::string(30, 'D');
    TemplateValues otherPrefix;
    otherPrefix.prefix = "FT";
    TemplateValues dtd;
    dtd.prolog = "<!DOCTYPE FT_EEPROM [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n";
    dtd.description = "&x;";
    const std::string valid = TemplateText(TemplateValues{});
    // Each case spoils one thing. The oversized one only adds 1 MiB of spaces after the root
    // element, which XML allows, so its size is the only reason to refuse it.
    const struct {
        const char* name;
        std::string bytes;
        const char* code;
    } kCases[] = {
        {"malformed", valid.substr(0, valid.size() / 2), "E_TEMPLATE_MALFORMED"},
        {"DTD and external entity", TemplateText(dtd), "E_TEMPLATE_DTD"},
        {"over 1 MiB", valid + std::string(std::size_t{1} << 20, ' '), "E_TEMPLATE_TOO_LARGE"},
        {"non-hex ID", TemplateText(nonHex), "E_TEMPLATE_ID"},
        {"ID out of range", TemplateText(outOfRange), "E_TEMPLATE_ID"},
        {"description over the FT-X's budget", TemplateText(overBudget), "E_TEMPLATE_DESCRIPTION_OVER_CHIP"},
        {"another prefix", TemplateText(otherPrefix), "E_TEMPLATE_PREFIX_DIFFERS"},
    };
    // The settings are not rewritten between cases: a case that changed them would also fail the
    // ones after it.
    for (const auto& c : kCases) {
        const StationRun run = Import(c.bytes);
        EXPECT_EQ(run.exitCode, 4) << c.name << run.out << run.err;
        EXPECT_EQ(run.err.rfind(c.code, 0), 0u) << c.name << run.err;
        EXPECT_EQ(Settings(), kSettings) << c.name;
    }
}

TEST_F(TemplateImportTest, ASeriesInTheFactoryDatabaseKeepsItsPrefix) {
    const std::string settings =
        "[Serial]\r\nPrefix=J2\r\nSN=\r\n[Database]\r\nConnection=host=127.0.0.1 port=56399\r\n";
    test_support::WriteFile("kalvane.ini", settings);
    TemplateValues otherPrefix;
    otherPrefix.prefix = "FT";
    // SN is empty, so the refusal rests on Prefix=J2 against FT. Exit 4 with the prefix code also
    // tells it from a database out of reach, which exits 9.
    const StationRun run = Import(TemplateText(otherPrefix));
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
    EXPECT_EQ(run.err.rfind("E_TEMPLATE_PREFIX_DIFFERS", 0), 0u) << run.err;
    EXPECT_EQ(Settings(), settings);
}

TEST_F(TemplateImportTest, SettingsHeldOrMissingAreSetUpErrors) {
    {
        // Held by the test's own process until the block ends; the runs after it need the lock
        // free, or they could exit 8 instead of 2.
        const platform::SettingsLock held(std::filesystem::absolute("kalvane.ini").generic_string());
        ASSERT_TRUE(held.Result().Ok());
        const StationRun busy = Import(TemplateText(TemplateValues{}));
        EXPECT_EQ(busy.exitCode, 8) << busy.err;
        EXPECT_EQ(Settings(), kSettings);
    }
    const StationRun noTemplate = RunStation("import-template missing.xml -I kalvane.ini --write", false);
    EXPECT_EQ(noTemplate.exitCode, 2) << noTemplate.err;
    // template.xml is there from the busy run above, so only the settings file is missing.
    const StationRun noSettings = RunStation("import-template template.xml -I other.ini --write", false);
    EXPECT_EQ(noSettings.exitCode, 2) << noSettings.err;
    EXPECT_FALSE(test_support::Exists("other.ini"));
    // No template named at all is a bad command line, exit 1, unlike a named file that is missing,
    // exit 2.
    EXPECT_EQ(RunStation("import-template --write", false).exitCode, 1);
}

}  // namespace

}  // namespace kalvane
