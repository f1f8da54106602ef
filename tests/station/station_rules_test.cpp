// The command-line front's own rules: its options, what each box of the form
// means as an exit code, its event lines and the verify comparison.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rules/programming_record.h"
#include "station/box_outcomes.h"
#include "station/event_lines.h"
#include "station/exit_codes.h"
#include "station/record_check.h"
#include "station/station_options.h"
#include "station/window_program_path.h"

namespace kalvane {

namespace {

TEST(StationOptionsTest, CommandsAndOptions) {
    const ParsedStationOptions parsed =
        ParseStationOptions({"program", "--json", "-I", "line.ini", "--location", "0x1234", "--dry-run"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->command, StationCommand::Program);
    EXPECT_EQ(parsed.options->settingsPath, "line.ini");
    EXPECT_EQ(parsed.options->location, 0x1234u);
    EXPECT_TRUE(parsed.options->json);
    EXPECT_TRUE(parsed.options->dryRun);
    EXPECT_EQ(ParseStationOptions({"list"}).options->command, StationCommand::List);
    EXPECT_EQ(ParseStationOptions({"verify", "--location", "4660"}).options->location, 0x1234u);
}

TEST(StationOptionsTest, BadCommandLinesAreRefused) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"Program"},
        {"program", "--force"},
        {"program", "-I"},
        {"program", "-I", ""},
        {"program", "-I", "a.ini", "-I", "b.ini"},
        {"program", "--json", "--json"},
        {"read", "--dry-run"},
        {"verify", "--dry-run"},
        {"list", "-I", "a.ini"},
        {"list", "--location", "1"},
        {"program", "--location"},
        {"program", "--location", "0x"},
        {"program", "--location", "-1"},
        {"program", "--location", "12ab"},
        {"program", "--location", "0x1FFFFFFFF"},
        {"program", "--location", " 12"},
    };
    for (const auto& arguments : refused) {
        const ParsedStationOptions parsed = ParseStationOptions(arguments);
        EXPECT_FALSE(parsed.options) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(parsed.error.empty()) << ::testing::PrintToString(arguments);
    }
}

TEST(StationOptionsTest, LocationLimits) {
    EXPECT_EQ(ParseLocation("0"), 0u);
    EXPECT_EQ(ParseLocation("0xffffffff"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseLocation("4294967295"), 0xFFFFFFFFu);
    EXPECT_FALSE(ParseLocation("4294967296"));
    EXPECT_FALSE(ParseLocation("0x100000000"));
}

TEST(BoxOutcomeTest, EachBoxGivesItsCodeAndExit) {
    struct Case {
        BoxKind kind;
        std::string title;
        std::string text;
        bool programmed;
        bool startingUp;
        std::string code;
        int exitCode;
    };
    const BoxKind E = BoxKind::Error;
    const std::vector<Case> cases = {
        {BoxKind::Information, "Information", "Programování OK", true, false, "I_PROGRAMMED", kExitDone},
        {E, "Error", "Není připojeno právě jedno FTDI.", false, false, "E_NOT_ONE_DEVICE", kExitDevice},
        {E, "Error", "Sériové číslo je moc dlouhé. Bude zkráceno.", false, false, "E_SERIAL_CUT",
         kExitRefused},
        {E, "Error", "Nic nebylo naprogramováno.\r\nZměňte prefix nebo počítadlo sériových čísel.", false,
         false, "E_COUNTER_EXHAUSTED", kExitRefused},
        {E, "Error", "Sériové číslo obsahuje řídicí znak (například …", false, false, "E_CONTROL_CHARACTER",
         kExitRefused},
        {E, "Error", "Programování EEPROM se nepovedlo!\r\nChyba číslo FT_IO_ERROR.", false, false,
         "E_PROGRAMMING_FAILED", kExitFailed},
        // The log: refused before programming, unrecorded after it.
        {E, "Error", "Nelze otevřít logfile /x\r\nNo such file", false, false, "E_LOG_OPEN", kExitRefused},
        {E, "Error", "Nelze otevřít logfile /x\r\nNo such file", true, false, "E_LOG_OPEN", kExitUnrecorded},
        {E, "Error", "Chyba při zápisu do logifle /x\r\nNo space", true, false, "E_LOG_WRITE",
         kExitUnrecorded},
        {E, "Error", "Nastavení právě používá jiná stanice.\r\nZkuste to znovu.", false, false,
         "E_SETTINGS_LOCKED", kExitDevice},
        {E, "Error",
         "Počítadlo v souboru nastavení se mezitím změnilo (jiné okno nebo stanice).\r\n"
         "Nic nebylo naprogramováno; počítadlo bylo načteno znovu.",
         false, false, "E_COUNTER_MOVED", kExitRefused},
        {E, "Error", "Zařízení už má sériové číslo J2000001.", false, false, "E_ALREADY_PROGRAMMED",
         kExitRefused},
        {E, "Error", "Soubor nastavení nelze přečíst: k.ini", false, false, "E_SETTINGS_UNREADABLE",
         kExitSetup},
        {E, "Error", "Za parametrem -I chybí soubor nastavení.\r\nProgram …", false, true, "E_SETTINGS_PATH",
         kExitUsage},
        // Where the window goes on after a box at start-up, so does the jig.
        {E, "Error", "Sériové číslo \"\" nedodrželo správný prefix J2", false, true, "W_WRONG_PREFIX",
         kExitDone},
        {E, "Error", "Sériové číslo \"X1\" nedodrželo správný prefix J2", false, false, "E_WRONG_PREFIX",
         kExitRefused},
        {E, "Error", "Chyba!!!\r\nNeznámý opšn \"FOO\"", false, true, "W_UNKNOWN_OPTION", kExitDone},
        {E, "Error", "Soubor nastavení k.ini má být v kódování Windows-1250 …", false, true,
         "W_UTF8_SETTINGS", kExitDone},
        // An error that escaped a handler: the settings store before
        // programming, the chip-ID library after it.
        {E, "kalvane", "Unable to write to k.ini.", false, false, "E_ESCAPED", kExitSetup},
        {E, "kalvane", "File not found.", true, false, "E_ESCAPED", kExitUnrecorded},
        {E, "Error", "Something new", false, false, "E_OTHER", kExitFailed},
        {E, "Error", "Something new", true, false, "E_OTHER", kExitUnrecorded},
    };
    for (const Case& c : cases) {
        const BoxOutcome outcome = OutcomeOfBox(c.kind, c.title, c.text, c.programmed, c.startingUp);
        EXPECT_EQ(outcome.code, c.code) << c.text;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.text;
    }
}

TEST(EventLinesTest, TextLineHoldsCodeTextAndFieldsOnOneLine) {
    StationEvent event{
        "E_LOG_WRITE", kExitUnrecorded, "Chyba při zápisu do logifle /l\r\nDisk full",
        nlohmann::ordered_json{{"serial", "J2000001"}, {"chip_id", nullptr}, {"user_area", 56}}};
    EXPECT_EQ(TextLine(event),
              "E_LOG_WRITE Chyba při zápisu do logifle /l Disk full serial=J2000001 user_area=56");
}

TEST(EventLinesTest, JsonLineParsesBackWithEveryFieldEvenFromBadBytes) {
    StationEvent event{
        "I_PROGRAMMED", kExitDone, "Programování OK\r\n\"quoted\"\t",
        nlohmann::ordered_json{{"serial", "J2\x98"}, {"log", "/a b/l.log"}, {"user_area", 56}}};
    const std::string line = JsonLine(event);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["code"], "I_PROGRAMMED");
    EXPECT_EQ(parsed["outcome"], "done");
    EXPECT_EQ(parsed["exit"], 0);
    EXPECT_EQ(parsed["text"], "Programování OK\r\n\"quoted\"\t");
    EXPECT_EQ(parsed["serial"], "J2\xEF\xBF\xBD");
    EXPECT_EQ(parsed["user_area"], 56);
}

// A record as the FT232R gives it back after the tool programmed it.
struct ProgrammedRecord {
    ProgrammedRecord() {
        DeviceSettings settings;
        settings.vendorId = 0x0403;
        settings.productId = 0x6001;
        settings.maxPower = 100;
        expected = MakeProgrammingRecord(settings, description, serial);
        found = MakeProgrammingRecord(settings, foundDescription, foundSerial);
        found.PnP = 0;                     // not kept in the EEPROM
        found.ManufacturerId = emptyText;  // nor is this
    }
    char description[8] = "Widget";
    char serial[1] = "";
    char foundDescription[8] = "Widget";
    char foundSerial[16] = "J2000042";
    char emptyText[1] = "";
    FT_PROGRAM_DATA expected{};
    FT_PROGRAM_DATA found{};
};

TEST(RecordCheckTest, AgreeingRecordHasNoDifference) {
    ProgrammedRecord r;
    EXPECT_TRUE(DifferingFields(r.expected, r.found, FT_DEVICE_232R, "J2").empty());
}

TEST(RecordCheckTest, EachChangedFieldIsNamed) {
    struct Case {
        const char* field;
        void (*change)(ProgrammedRecord&);
        FT_DEVICE type;
    };
    const Case cases[] = {
        {"VendorId", [](ProgrammedRecord& r) { r.found.VendorId = 0x10C4; }, FT_DEVICE_232R},
        {"Description", [](ProgrammedRecord& r) { r.foundDescription[0] = 'X'; }, FT_DEVICE_232R},
        {"MaxPower", [](ProgrammedRecord& r) { r.found.MaxPower = 90; }, FT_DEVICE_232R},
        {"PullDownEnableR", [](ProgrammedRecord& r) { r.found.PullDownEnableR = 1; }, FT_DEVICE_232R},
        {"Cbus4", [](ProgrammedRecord& r) { r.found.Cbus4 = 0; }, FT_DEVICE_232R},
        {"SerNumEnable5", [](ProgrammedRecord& r) { r.found.SerNumEnable5 = 0; }, FT_DEVICE_2232C},
        {"SerialNumber", [](ProgrammedRecord& r) { r.foundSerial[1] = '3'; }, FT_DEVICE_232R},
        {"SerialNumber", [](ProgrammedRecord& r) { r.foundSerial[2] = '\t'; }, FT_DEVICE_232R},
        {"SerialNumber", [](ProgrammedRecord& r) { r.foundSerial[2] = '\0'; }, FT_DEVICE_232R},
        {"SerialNumber", [](ProgrammedRecord& r) { std::snprintf(r.foundSerial, 16, "J20000042"); },
         FT_DEVICE_232R},
    };
    for (const Case& c : cases) {
        ProgrammedRecord r;
        c.change(r);
        const std::vector<FieldDifference> differences = DifferingFields(r.expected, r.found, c.type, "J2");
        ASSERT_EQ(differences.size(), 1u) << c.field;
        EXPECT_EQ(differences[0].field, c.field);
    }
}

TEST(RecordCheckTest, WithoutSerialNumbersTheSerialMustBeEmpty) {
    ProgrammedRecord r;
    r.expected.SerNumEnableR = r.found.SerNumEnableR = 0;
    EXPECT_EQ(DifferingFields(r.expected, r.found, FT_DEVICE_232R, "J2").size(), 1u);
    r.foundSerial[0] = '\0';
    EXPECT_TRUE(DifferingFields(r.expected, r.found, FT_DEVICE_232R, "J2").empty());
}

TEST(WindowProgramPathTest, TheWindowsProgramBesideTheStation) {
    EXPECT_EQ(WindowProgramPath("/usr/bin/kalvane-station", "/"), "/usr/bin/kalvane");
    EXPECT_EQ(WindowProgramPath("C:\\Line 1\\kalvane-station.exe", "\\/:"), "C:\\Line 1\\kalvane.exe");
    EXPECT_EQ(WindowProgramPath("kalvane-station", "/"), "kalvane");
}

}  // namespace

}  // namespace kalvane
