// kalvane-station as a jig runs it: its own process on the simulated bench,
// in a working folder with a settings file and a production log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "eeprom/chip_image.h"
#include "platform/profile.h"
#include "sim/bench.h"
#include "sim/device_history.h"
#include "tests/eeprom/family_cases.h"
#include "tests/station/station_process.h"
#include "tests/support/bench_folder.h"

namespace kalvane {

namespace {

const char* const kSettings =
    "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=Widget\r\n";

class StationTest : public ::testing::Test {
public:
    void SetUp() override {
        benchFolder_.emplace();
        folder = benchFolder_->Folder();
        bench = &benchFolder_->Bench();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        WriteSettings(kSettings);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        benchFolder_.reset();
    }

    void WriteSettings(const std::string& text) {
        std::ofstream(folder + "/kalvane.ini", std::ios::binary | std::ios::trunc) << text;
    }
    unsigned Attach(DWORD location = 0, ftdi_bench::ChipType type = ftdi_bench::ChipType::FT232R) {
        ftdi_bench::DeviceSpec spec;
        spec.type = type;
        if (location != 0) spec.location = location;
        return bench->Attach(spec);
    }
    std::string StoredSerial() const {
        return platform::ProfileReader(folder + "/kalvane.ini").ReadString("Serial", "SN", "<absent>");
    }
    std::string Log() const { return test_support::ReadFile(folder + "/production.log"); }
    std::string DeviceSerial(unsigned index = 0) const {
        return bench->ReadContents(bench->DeviceAt(index)).serialNumber;
    }
    std::vector<std::string> LogSerials() const {
        std::vector<std::string> serials;
        std::istringstream log(Log());
        for (std::string line; std::getline(log, line);) serials.push_back(line.substr(0, line.find('\t')));
        return serials;
    }
    // Every file below the folder with its bytes.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().generic_string()] = test_support::ReadFile(entry.path().string());
        return files;
    }

    std::string folder;
    ftdi_bench::Bench* bench = nullptr;

private:
    std::optional<test_support::BenchFolder> benchFolder_;
    std::filesystem::path previous_;
};

TEST_F(StationTest, FiftyDevicesInARowEachGetTheNextSerialAndItsLine) {
    std::set<std::string> programmed;
    for (int device = 1; device <= 50; ++device) {
        Attach();
        const StationRun run = RunStation("program -I kalvane.ini");
        ASSERT_EQ(run.exitCode, 0) << device << run.err;
        char serial[16];
        std::snprintf(serial, sizeof serial, "J2%06d", device);
        EXPECT_EQ(DeviceSerial(), serial);
        EXPECT_NE(run.out.find("I_PROGRAMMED Programování OK serial=" + std::string(serial)),
                  std::string::npos);
        programmed.insert(DeviceSerial());
        bench->Detach(0);
    }
    EXPECT_EQ(programmed.size(), 50u);
    EXPECT_EQ(StoredSerial(), "J2000051");
    const std::vector<std::string> logged = LogSerials();
    EXPECT_EQ(std::set<std::string>(logged.begin(), logged.end()), programmed);
    EXPECT_EQ(logged.size(), 50u);
    EXPECT_EQ(ftdi_bench::ReadHistory(*bench).size(), 50u);
}

// A jig decides by the exit code what to do with the board: each cause
// gives its own code, and the board's state after the run is what the code
// says. A refusal writes nothing anywhere, and its dry run refuses alike.
TEST_F(StationTest, EveryExitCodeByItsCause) {
    enum class Board { Untouched, Programmed, Failed };
    struct Case {
        const char* cause;
        std::string settings;                   // empty: the default settings
        std::function<void(StationTest&)> set;  // bench and folder before the run
        std::string arguments;
        bool withDriver;
        int exitCode;
        std::string code;  // the first event's code
        Board board;
    };
    const auto one = [](StationTest& t) { t.Attach(); };
    const auto inSeries = [](StationTest& t) {
        t.Attach();
        t.bench->SetSerialNumber(t.bench->DeviceAt(0), "J2000000");
    };
    const std::string noSn =
        "[Serial]\r\nSN=XY000007\r\nLogFile=production.log\r\n[USB]\r\nDescription=W\r\n";
    const std::vector<Case> cases = {
        {"done", "", one, "program -I kalvane.ini", true, 0, "I_PROGRAMMED", Board::Programmed},
        {"help", "", one, "--help", true, 0, "", Board::Untouched},
        {"unknown option", "", one, "program -I kalvane.ini --force", true, 1, "E_USAGE", Board::Untouched},
        {"malformed location", "", one, "program --location 0xZZ", true, 1, "E_USAGE", Board::Untouched},
        {"no driver", "", one, "program -I kalvane.ini", false, 2, "E_DRIVER_MISSING", Board::Untouched},
        {"no settings file", "", one, "program -I missing.ini", true, 2, "E_SETTINGS_MISSING",
         Board::Untouched},
#ifndef _WIN32
        {"a FIFO for settings", "",
         [](StationTest& t) {
             t.Attach();
             mkfifo((t.folder + "/fifo.ini").c_str(), 0600);
         },
         "program -I fifo.ini", true, 2, "E_SETTINGS_MISSING", Board::Untouched},
#endif
        {"a folder at the lock's path", "",
         [](StationTest& t) {
             t.Attach();
             std::filesystem::create_directory(t.folder + "/kalvane.ini.lock");
         },
         "program -I kalvane.ini", true, 2, "E_SETTINGS_LOCK", Board::Untouched},
        {"no device", "", [](StationTest&) {}, "program -I kalvane.ini", true, 3, "E_NOT_ONE_DEVICE",
         Board::Untouched},
        {"two devices", "", [](StationTest& t) { t.Attach(), t.Attach(); }, "program -I kalvane.ini", true, 3,
         "E_NOT_ONE_DEVICE", Board::Untouched},
        {"no device at the location", "", one, "program -I kalvane.ini --location 0x9999", true, 3,
         "E_NOT_ONE_DEVICE", Board::Untouched},
        {"cut serial", "[Serial]\r\nSN=J21000000\r\n[USB]\r\nDescription=W\r\n", one,
         "program -I kalvane.ini", true, 4, "E_SERIAL_CUT", Board::Untouched},
        {"control character",
         "[Serial]\r\nSN=J2\x01"
         "00001\r\n[USB]\r\nDescription=W\r\n",
         one, "program -I kalvane.ini", true, 4, "E_CONTROL_CHARACTER", Board::Untouched},
        {"SN without the prefix", noSn, one, "program -I kalvane.ini", true, 4, "W_WRONG_PREFIX",
         Board::Untouched},
        {"log folder missing",
         "[Serial]\r\nSN=J2000001\r\nLogFile=no-such-folder/production.log\r\n[USB]\r\nDescription=W\r\n",
         one, "program -I kalvane.ini", true, 4, "E_LOG_OPEN", Board::Untouched},
        {"read-only log", "",
         [](StationTest& t) {
             t.Attach();
             test_support::WriteFile(t.folder + "/production.log", "J2000000\t12/15/26 10:20:30\r\n");
             test_support::MakeReadOnly(t.folder + "/production.log");
         },
         "program -I kalvane.ini", true, 4, "E_LOG_OPEN", Board::Untouched},
        {"board already in the series", "", inSeries, "program -I kalvane.ini", true, 4, "E_BOARD_HAS_SERIAL",
         Board::Untouched},
        {"board reworked", "", inSeries, "program -I kalvane.ini --rework", true, 0, "W_OLDER_SERIAL",
         Board::Programmed},
        {"programming failed", "",
         [](StationTest& t) {
             t.Attach();
             t.bench->SetDeviceFault(t.bench->DeviceAt(0), "FT_EE_Program", FT_IO_ERROR, false);
         },
         "program -I kalvane.ini", true, 5, "E_PROGRAMMING_FAILED", Board::Failed},
        {"reading failed", "",
         [](StationTest& t) {
             t.Attach();
             t.bench->SetDeviceFault(t.bench->DeviceAt(0), "FT_EE_Read", FT_IO_ERROR, false);
         },
         "verify -I kalvane.ini", true, 5, "E_READ_FAILED", Board::Untouched},
        {"verify differs", "", one, "verify -I kalvane.ini", true, 7, "E_FIELD_DIFFERS", Board::Untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        for (const bool dryRun : {false, true}) {
            const bool program = c.arguments.rfind("program", 0) == 0;
            if (dryRun && (!program || c.arguments.find("--rework") != std::string::npos)) continue;
            SCOPED_TRACE(dryRun ? "dry run" : "run");
            TearDown();
            SetUp();
            if (!c.settings.empty()) WriteSettings(c.settings);
            c.set(*this);
            const bool attached = !bench->Devices().empty();
            const std::string serialBefore = attached ? DeviceSerial() : "";
            const std::map<std::string, std::string> before = Snapshot();
            const StationRun run =
                RunStation(c.arguments + (dryRun ? " --dry-run --json" : " --json"), c.withDriver);
            const int expectedExit = dryRun && c.exitCode == 5 ? 0 : c.exitCode;
            EXPECT_EQ(run.exitCode, expectedExit) << run.out << run.err;
            const std::vector<std::string> lines = run.OutLines();
            if (!c.code.empty() && c.code != "E_USAGE" && !(dryRun && (c.exitCode == 0 || c.exitCode == 5))) {
                ASSERT_FALSE(lines.empty()) << run.err;
                EXPECT_EQ(nlohmann::json::parse(lines.front())["code"], c.code) << run.out;
            }
            if (c.code == "E_USAGE") {
                EXPECT_EQ(run.err.rfind("E_USAGE", 0), 0u) << run.err;
            }
            if (c.arguments == "--help") {
                EXPECT_EQ(run.out.rfind("usage: kalvane-station", 0), 0u) << run.out;
            }
            // The last line's outcome is the exit code's.
            if (!lines.empty() && c.code != "E_USAGE" && c.arguments != "--help") {
                EXPECT_EQ(nlohmann::json::parse(lines.back())["exit"], expectedExit);
            }
            const Board board = dryRun ? Board::Untouched : c.board;
            if (attached && board == Board::Untouched) {
                EXPECT_EQ(DeviceSerial(), serialBefore);
                EXPECT_FALSE(bench->LastRecord(bench->DeviceAt(0)).has_value());
            }
            if (board == Board::Programmed) {
                EXPECT_TRUE(bench->LastRecord(bench->DeviceAt(0)).has_value());
            }
            // A refusal writes no settings and no line; a dry run writes
            // nothing at all. (A refusal may leave the log and the lock file
            // that its click opened, empty.)
            if (board == Board::Untouched && c.arguments.rfind("verify", 0) != 0) {
                std::map<std::string, std::string> after = Snapshot();
                for (const char* opened : {"/production.log", "/kalvane.ini.lock"}) {
                    const auto file = after.find(std::filesystem::path(folder + opened).generic_string());
                    if (!dryRun && file != after.end() && file->second.empty() &&
                        before.count(file->first) == 0)
                        after.erase(file);
                }
                EXPECT_EQ(after, before);
            }
        }
    }
}

// A line set up for the factory database never programs from the file's
// own counter: where the build has no database (Windows) the section is
// refused; where the database cannot be reached, so is the click. Either
// way nothing is written.
TEST_F(StationTest, DatabaseSectionWithoutADatabaseWritesNothing) {
#ifdef KALVANE_WITH_DATABASE
    const char* code = "E_DATABASE_UNREACHABLE";
    const int exitCode = 9;
#else
    const char* code = "E_DATABASE_NOT_USED";
    const int exitCode = 2;
#endif
    WriteSettings(std::string(kSettings) + "[Database]\r\nConnection=host=/nonexistent-kalvane dbname=k\r\n");
    Attach();
    const std::string before = DeviceSerial();
    // The settings are read under their lock, whose empty file the reading
    // may leave; it is there before the snapshot.
    std::ofstream(folder + "/kalvane.ini.lock").close();
    const std::map<std::string, std::string> files = Snapshot();
    for (const char* command : {"program -I kalvane.ini", "read -I kalvane.ini"}) {
        const StationRun run = RunStation(command);
        EXPECT_EQ(run.exitCode, exitCode) << command << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(code), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(), files) << command;
    }
    EXPECT_EQ(DeviceSerial(), before);
    EXPECT_EQ(StoredSerial(), "J2000001");
}

TEST_F(StationTest, FailedProgrammingKeepsTheReservationAndTheDevice) {
    Attach();
    const std::string factorySerial = DeviceSerial();
    bench->SetDeviceFault(bench->DeviceAt(0), "FT_EE_Program", FT_EEPROM_WRITE_FAILED, true);
    const StationRun run = RunStation("program -I kalvane.ini --json");
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(DeviceSerial(), factorySerial);
    EXPECT_EQ(StoredSerial(), "J2000002");
    EXPECT_EQ(Log(), "");
    // The report names the serial the failed write used up, not the next.
    EXPECT_EQ(nlohmann::json::parse(run.OutLines().back())["serial"], "J2000001");
}

// The families a board may carry, each with the description whose texts
// are one character over its EEPROM's string area (the tool's "VORT", "J2"
// and an eight-character serial counted), and whether its configuration
// lives in an external EEPROM.
struct BoardFamily {
    ftdi_bench::ChipType type;
    std::size_t descriptionOverItsStrings;
    bool external;
};
const BoardFamily kBoardFamilies[] = {
    {ftdi_bench::ChipType::FT232R, 35, false}, {ftdi_bench::ChipType::FTX, 30, false},
    {ftdi_bench::ChipType::FT2232H, 34, true}, {ftdi_bench::ChipType::FT4232H, 34, true},
    {ftdi_bench::ChipType::FT232H, 31, true},
};

std::string SettingsWithDescription(const std::string& description) {
    return "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=" +
           description + "\r\n";
}

// What the board's chip does not take is refused before a serial is
// reserved, on every family, by "program" and by its dry run alike: exit 4,
// the board's image, the counter, the log and the bench's history as they
// were.
TEST_F(StationTest, WhatTheChipDoesNotTakeIsRefusedBeforeASerialIsUsed) {
    enum class Eeprom { AsMade, Blank, NoneFitted };
    struct Case {
        const char* what;
        std::size_t description;  // 0: one character over the family's string area
        Eeprom eeprom;
        const char* code;
    };
    const Case cases[] = {
        {"Manufacturer and Description over 40", 37, Eeprom::AsMade, "E_TEXTS_OVER_40"},
        {"texts over the family's EEPROM", 0, Eeprom::AsMade, "E_TEXTS_OVER_CHIP"},
        {"a blank EEPROM", 6, Eeprom::Blank, "E_EEPROM_BLANK"},
        {"no EEPROM fitted", 6, Eeprom::NoneFitted, "E_EEPROM_BLANK"},
    };
    for (const BoardFamily& family : kBoardFamilies) {
        for (const Case& c : cases) {
            if (c.eeprom != Eeprom::AsMade && !family.external) continue;
            for (const char* command : {"program", "program --dry-run"}) {
                SCOPED_TRACE(std::string(ftdi_bench::ChipTypeName(family.type)) + ", " + c.what + ", " +
                             command);
                TearDown();
                SetUp();
                const std::size_t length =
                    c.description != 0 ? c.description : family.descriptionOverItsStrings;
                WriteSettings(SettingsWithDescription(std::string(length, 'D')));
                ftdi_bench::DeviceSpec spec;
                spec.type = family.type;
                if (c.eeprom == Eeprom::NoneFitted) spec.eepromWords = 0;
                bench->Attach(spec);
                const ftdi_bench::Device device = bench->DeviceAt(0);
                if (c.eeprom == Eeprom::Blank) {
                    bench->WriteImageBytes(device,
                                           eeprom::FamilyImage(bench->ReadImageBytes(device).size(), 0xFF));
                }
                const eeprom::FamilyImage image = bench->ReadImageBytes(device);

                const StationRun run = RunStation(std::string(command) + " -I kalvane.ini --json");
                EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
                ASSERT_FALSE(run.OutLines().empty()) << run.err;
                EXPECT_EQ(nlohmann::json::parse(run.OutLines().front())["code"], c.code) << run.out;
                EXPECT_EQ(bench->ReadImageBytes(device), image);
                EXPECT_FALSE(bench->LastRecord(device).has_value());
                EXPECT_TRUE(ftdi_bench::ReadHistory(*bench).empty());
                EXPECT_EQ(StoredSerial(), "J2000001");
                EXPECT_EQ(Log(), "");
            }
        }
    }
}

// A click whose write was cut short fails and uses up its serial; the next
// click, or a rework, programs the board over what the write left, on every
// family, with the next serial.
TEST_F(StationTest, ABoardWhoseWriteWasCutShortIsRepairedByTheNextClick) {
    for (const BoardFamily& family : kBoardFamilies) {
        for (const char* command : {"program", "program --rework"}) {
            SCOPED_TRACE(std::string(ftdi_bench::ChipTypeName(family.type)) + ", " + command);
            TearDown();
            SetUp();
            Attach(0, family.type);
            const ftdi_bench::Device device = bench->DeviceAt(0);
            const eeprom::FamilyImage before = bench->ReadImageBytes(device);
            bench->SetDeviceFault(device, "FT_EE_Program", FT_IO_ERROR, true);
            ASSERT_EQ(RunStation("program -I kalvane.ini").exitCode, 5);
            // The bench writes nothing on a fault: the image such a write
            // leaves, ten words of the line's identity, is put in its place.
            eeprom::EepromContents line = bench->ReadContents(device);
            line.manufacturer = "VORT";
            line.description = "Widget";
            line.serialNumber = "J2000001";
            const eeprom::ChipFamily& chip = eeprom::Family(family.type);
            bench->WriteImageBytes(
                device, family_cases::CutShort(before, eeprom::ProgramChipImage(chip, before, line), 10));
            ASSERT_FALSE(eeprom::DecodeChipImage(chip, bench->ReadImageBytes(device)).checksumOk);

            const StationRun run = RunStation(std::string(command) + " -I kalvane.ini");
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            const eeprom::DecodedImage decoded = eeprom::DecodeChipImage(chip, bench->ReadImageBytes(device));
            EXPECT_TRUE(decoded.checksumOk);
            EXPECT_EQ(decoded.contents.serialNumber, "J2000002");
            EXPECT_EQ(StoredSerial(), "J2000003");
            EXPECT_EQ(LogSerials(), std::vector<std::string>{"J2000002"});
        }
    }
}

// "read" reports the board's serial; it takes it as the counter only when
// asked, and lowers the counter only on its own option.
TEST_F(StationTest, ReadTakesTheCounterOnlyWhenAskedAndNeverLowersItUnasked) {
    WriteSettings(
        "[Serial]\r\nPrefix=J2\r\nSN=J2000010\r\nLogFile=production.log\r\n[USB]\r\nDescription=Widget\r\n");
    Attach();
    bench->SetSerialNumber(bench->DeviceAt(0), "J2000004");
    struct Case {
        const char* options;
        int exitCode;
        const char* stored;
    };
    for (const Case& c : {Case{"", 0, "J2000010"}, Case{" --take-counter", 4, "J2000010"},
                          Case{" --take-counter --allow-lower", 0, "J2000004"}}) {
        const StationRun run = RunStation(std::string("read -I kalvane.ini --json") + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.options << run.out;
        EXPECT_EQ(StoredSerial(), c.stored) << c.options;
        EXPECT_EQ(nlohmann::json::parse(run.OutLines().front())["code"], "W_OLDER_SERIAL");
    }
    bench->SetSerialNumber(bench->DeviceAt(0), "J2000050");
    EXPECT_EQ(RunStation("read -I kalvane.ini --take-counter").exitCode, 0);
    EXPECT_EQ(StoredSerial(), "J2000050");
    EXPECT_EQ(RunStation("read -I kalvane.ini --allow-lower").exitCode, 1);
}

// The log folder is missing: refused before programming (nothing written to
// the device), or, where the log is first opened after programming, a
// programmed device without its line. Never done.
TEST_F(StationTest, LogThatCannotBeOpenedIsNeverDone) {
    WriteSettings(
        "[Serial]\r\nSN=J2000001\r\nLogFile=no-such-folder/production.log\r\n[USB]\r\nDescription=W\r\n");
    Attach();
    const StationRun run = RunStation("program -I kalvane.ini");
    ASSERT_TRUE(run.exitCode == 4 || run.exitCode == 6) << run.exitCode << run.err;
    EXPECT_EQ(run.err.rfind("E_LOG_OPEN Nelze otevřít logfile ", 0), 0u) << run.err;
    EXPECT_EQ(DeviceSerial() == "J2000001", run.exitCode == 6);
}

#ifdef KALVANE_STATION_CHIP_ID
// STORECHIPID without the chip-ID library in the working folder: the device
// is programmed and logged with 00000000, and the error after it is exit 6.
TEST_F(StationTest, ChipIdErrorAfterProgrammingIsUnrecorded) {
    WriteSettings(
        "[Serial]\r\nSN=J2000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=W\r\n"
        "SpecialOptions=STORECHIPID\r\n");
    Attach();
    const StationRun run = RunStation("program -I kalvane.ini --json");
    EXPECT_EQ(run.exitCode, 6) << run.out;
    EXPECT_EQ(DeviceSerial(), "J2000001");
    EXPECT_NE(Log().find("J2000001"), std::string::npos);
    const nlohmann::json result = nlohmann::json::parse(run.OutLines().back());
    EXPECT_EQ(result["code"], "RESULT");
    EXPECT_EQ(result["outcome"], "unrecorded");
    EXPECT_EQ(result["chip_id"], "00000000");
}
#endif

TEST_F(StationTest, EveryJsonLineParses) {
    Attach(0x1234);
    std::vector<StationRun> runs = {
        RunStation("list --json"), RunStation("program -I kalvane.ini --json --dry-run"),
        RunStation("program -I kalvane.ini --json"), RunStation("verify -I kalvane.ini --json"),
        RunStation("read -I kalvane.ini --json --location 0x1234")};
    Attach();
    runs.push_back(RunStation("program -I kalvane.ini --json"));  // two devices: an error
    for (const StationRun& run : runs) {
        EXPECT_EQ(run.err, "");
        ASSERT_FALSE(run.OutLines().empty()) << "exit " << run.exitCode;
        for (const std::string& line : run.OutLines()) {
            const nlohmann::json event = nlohmann::json::parse(line);  // throws on a bad line
            for (const char* key : {"code", "outcome", "exit", "text"})
                EXPECT_TRUE(event.contains(key)) << line;
        }
        const nlohmann::json result = nlohmann::json::parse(run.OutLines().back());
        EXPECT_EQ(result["code"], "RESULT");
        EXPECT_EQ(result["exit"], run.exitCode);
    }
    const nlohmann::json programmed = nlohmann::json::parse(runs[2].OutLines().front());
    EXPECT_EQ(programmed["code"], "I_PROGRAMMED");
    EXPECT_EQ(programmed["text"], "Programování OK");
    EXPECT_EQ(programmed["serial"], "J2000001");
    EXPECT_GT(programmed["user_area"].get<int>(), 0);
    EXPECT_EQ(std::filesystem::path(programmed["log"].get<std::string>()).generic_string(),
              folder + "/production.log");
    EXPECT_EQ(nlohmann::json::parse(runs.back().OutLines().front())["outcome"], "device");
}

TEST_F(StationTest, VerifyPassesOnAProgrammedDeviceAndNamesWhatChanged) {
    Attach();
    ASSERT_EQ(RunStation("program -I kalvane.ini").exitCode, 0);
    const StationRun passed = RunStation("verify -I kalvane.ini");
    EXPECT_EQ(passed.exitCode, 0) << passed.err;
    EXPECT_EQ(passed.OutLines().front(), "I_VERIFIED serial=J2000001");
    // The board's serial, not the counter's next (J2000002).
    EXPECT_EQ(passed.OutLines().back().rfind("RESULT serial=J2000001 ", 0), 0u) << passed.out;

    // The same device programmed afterwards with another description (after
    // its serial was changed by other means: a board keeps its serial).
    bench->SetSerialNumber(bench->DeviceAt(0), "FT000001");
    WriteSettings("[Serial]\r\nSN=J2000002\r\nLogFile=other.log\r\n[USB]\r\nDescription=Gadget\r\n");
    ASSERT_EQ(RunStation("program -I kalvane.ini").exitCode, 0);
    WriteSettings(kSettings);
    const StationRun changed = RunStation("verify -I kalvane.ini");
    EXPECT_EQ(changed.exitCode, 7);
    EXPECT_EQ(changed.ErrLines(),
              std::vector<std::string>{
                  "E_FIELD_DIFFERS field=Description expected=Widget found=Gadget serial=J2000002"});

    bench->SetSerialNumber(bench->DeviceAt(0), "XY000001");
    const StationRun reserialed = RunStation("verify -I kalvane.ini");
    EXPECT_EQ(reserialed.exitCode, 7);
    ASSERT_EQ(reserialed.ErrLines().size(), 2u);
    EXPECT_NE(reserialed.ErrLines()[1].find("field=SerialNumber"), std::string::npos);
}

// A chip whose EEPROM cannot be read (none fitted, blank, or its checksum
// wrong) has no serial: "read" and "verify" report the read failure (exit 5)
// with no serial, and nothing is taken as the counter.
TEST_F(StationTest, AnUnreadableEepromIsAReadFailure) {
    const auto attach = [this](ftdi_bench::ChipType type, std::optional<unsigned> eepromWords) {
        ftdi_bench::DeviceSpec spec;
        spec.type = type;
        spec.eepromWords = eepromWords;
        bench->Attach(spec);
    };
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"no EEPROM fitted", [&] { attach(ftdi_bench::ChipType::FT2232H, 0); }},
        {"a blank EEPROM",
         [&] {
             attach(ftdi_bench::ChipType::FT232H, std::nullopt);
             const eeprom::FamilyImage image = bench->ReadImageBytes(bench->DeviceAt(0));
             bench->WriteImageBytes(bench->DeviceAt(0), eeprom::FamilyImage(image.size(), 0xFF));
         }},
        {"a wrong checksum",
         [&] {
             attach(ftdi_bench::ChipType::FTX, std::nullopt);
             eeprom::FamilyImage image = bench->ReadImageBytes(bench->DeviceAt(0));
             image[2] ^= 0x01;  // the vendor ID's low byte
             bench->WriteImageBytes(bench->DeviceAt(0), image);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.set();
        for (const char* command :
             {"read -I kalvane.ini --take-counter --json", "verify -I kalvane.ini --json"}) {
            const StationRun run = RunStation(command);
            EXPECT_EQ(run.exitCode, 5) << command << "\n" << run.out;
            const std::vector<std::string> lines = run.OutLines();
            ASSERT_EQ(lines.size(), 2u) << run.out;
            EXPECT_EQ(nlohmann::json::parse(lines.front())["code"], "E_READ_FAILED") << lines.front();
            const nlohmann::json result = nlohmann::json::parse(lines.back());
            EXPECT_EQ(result["outcome"], "failed");
            EXPECT_TRUE(result["serial"].is_null()) << lines.back();
        }
        EXPECT_EQ(StoredSerial(), "J2000001");
    }
}

// The free user area as the library gives it; where it gives none (no
// public figure for the FT-X and the FT232H) it is unknown, never 0.
TEST_F(StationTest, TheUserAreaIsUnknownWhereTheLibraryGivesNone) {
    struct Case {
        ftdi_bench::ChipType type;
        bool known;
    };
    for (const Case& c : {Case{ftdi_bench::ChipType::FT232R, true}, Case{ftdi_bench::ChipType::FT232H, false},
                          Case{ftdi_bench::ChipType::FTX, false}}) {
        SCOPED_TRACE(ftdi_bench::ChipTypeName(c.type));
        TearDown();
        SetUp();
        Attach(0x21, c.type);
        const StationRun run = RunStation("program -I kalvane.ini --json");
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        for (const std::string& line : run.OutLines()) {
            const nlohmann::json event = nlohmann::json::parse(line);
            if (c.known) {
                EXPECT_GT(event["user_area"].get<int>(), 0) << line;
            } else {
                EXPECT_TRUE(event["user_area"].is_null()) << line;
            }
        }
    }
}

TEST_F(StationTest, DryRunWritesNothing) {
    Attach();
    const std::map<std::string, std::string> before = Snapshot();
    // Not even a file made and removed again to learn whether the log's
    // folder takes one: the folder itself stays as it was.
    const std::filesystem::file_time_type folderChanged = std::filesystem::last_write_time(folder);
    const StationRun run = RunStation("program -I kalvane.ini --dry-run");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.OutLines().front().rfind(
                  "I_DRY_RUN serial=J2000001 next=J2000002 VendorId=0x403 ProductId=0x6001 "
                  "Manufacturer=VORT ManufacturerId=J2 Description=Widget MaxPower=200",
                  0),
              0u)
        << run.out;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(std::filesystem::last_write_time(folder), folderChanged);
}

TEST_F(StationTest, ListShowsEveryAttachedDevice) {
    struct Case {
        std::vector<DWORD> locations;
    };
    for (const Case& c : {Case{{}}, Case{{0x21}}, Case{{0x21, 0x3A, 0x1234}}}) {
        TearDown();
        SetUp();
        for (const DWORD location : c.locations) Attach(location);
        const StationRun run = RunStation("list");
        EXPECT_EQ(run.exitCode, 0);
        std::vector<std::string> lines = run.OutLines();
        ASSERT_EQ(lines.size(), c.locations.size() + 1);
        for (std::size_t i = 0; i < c.locations.size(); ++i) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "I_DEVICE index=%u type=FT232R location=0x%X ",
                          static_cast<unsigned>(i), static_cast<unsigned>(c.locations[i]));
            EXPECT_EQ(lines[i].rfind(expected, 0), 0u) << lines[i];
        }
        EXPECT_EQ(lines.back(), "RESULT command=list devices=" + std::to_string(c.locations.size()));
    }
}

class StationMultiPortTest : public StationTest,
                             public ::testing::WithParamInterface<ftdi_bench::ChipType> {};

// A dual or quad chip is listed by FTDI's library once per channel: the
// station lists it as one device and programs it through its first channel.
TEST_P(StationMultiPortTest, IsOneDeviceProgrammedThroughItsFirstChannel) {
    const ftdi_bench::ChipType type = GetParam();
    Attach(0x21, type);
    const StationRun list = RunStation("list");
    EXPECT_EQ(list.exitCode, 0);
    const std::vector<std::string> lines = list.OutLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string device =
        std::string("I_DEVICE index=0 type=") + ftdi_bench::ChipTypeName(type) + " location=0x211 ";
    EXPECT_EQ(lines[0].rfind(device, 0), 0u) << lines[0];
    const unsigned channels = eeprom::Family(type).channels;
    EXPECT_NE(lines[0].find("channels=" + std::to_string(channels)), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "RESULT command=list devices=1");
    const StationRun program = RunStation("program -I kalvane.ini");
    EXPECT_EQ(program.exitCode, 0) << program.err;
    EXPECT_EQ(DeviceSerial(), "J2000001");
    EXPECT_EQ(LogSerials(), std::vector<std::string>{"J2000001"});
    EXPECT_EQ(StoredSerial(), "J2000002");
    const StationRun verify = RunStation("verify -I kalvane.ini");
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
}

INSTANTIATE_TEST_SUITE_P(Chips, StationMultiPortTest,
                         ::testing::Values(ftdi_bench::ChipType::FT2232C, ftdi_bench::ChipType::FT2232H,
                                           ftdi_bench::ChipType::FT4232H),
                         [](const ::testing::TestParamInfo<ftdi_bench::ChipType>& info) {
                             return std::string(ftdi_bench::ChipTypeName(info.param));
                         });

TEST_F(StationTest, LocationPicksOneOfSeveralDevices) {
    Attach(0x21);
    Attach(0x22);
    EXPECT_EQ(RunStation("program -I kalvane.ini --location 0x22").exitCode, 0);
    EXPECT_EQ(DeviceSerial(1), "J2000001");
    EXPECT_NE(DeviceSerial(0), "J2000001");
    const StationRun read = RunStation("read -I kalvane.ini --location 34 --take-counter");
    EXPECT_EQ(read.exitCode, 4) << read.err;
    EXPECT_EQ(StoredSerial(), "J2000002");  // the device's serial is below SN: SN stays
}

}  // namespace

}  // namespace kalvane
