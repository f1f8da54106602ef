// "SaveInfo()" and "ReadInfo()" on a series in the factory database, as
// kalvane-station and the form run them on the simulated bench and the
// suite's PostgreSQL server: the reservation before programming, the row's
// outcome after it, a used serial refused, the server stopped at each step
// of a click, kills at each step, and stations of two PCs racing on one
// series. Every check of a device goes by the bench's history of what was
// programmed into each device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "factory/schema.h"
#include "platform/settings_lock.h"
#include "sim/device_history.h"
#include "station/station_controls.h"
#include "tests/app/recording_boxes.h"
#include "tests/db/test_database.h"
#include "tests/station/station_process.h"
#include "tests/support/bench_folder.h"
#include "tests/support/other_process.h"

namespace kalvane {

namespace {

using test_support::TestDatabase;

// Starts the server again when a case ends, also when it failed halfway.
struct ServerBack {
    ~ServerBack() { test_support::StartServer(); }
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A line PC's settings on the test's series J2 (the file's own counter
// stays J2000001: the series is the database's).
std::string LineSettings(const TestDatabase& database, const std::string& station, const std::string& log) {
    return "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=" + log +
           "\r\n[USB]\r\nDescription=W\r\n[Database]\r\nConnection=" + database.StationConnection() +
           "\r\nStation=" + station + "\r\n";
}

class ClickDbTest : public ::testing::Test {
protected:
    ClickDbTest() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(bench_.Folder());
        test_support::WriteFile("kalvane.ini", LineSettings(database_, "line-3", "production.log"));
    }
    ~ClickDbTest() override { std::filesystem::current_path(previous_); }

    ftdi_bench::Bench& Bench() { return bench_.Bench(); }

    // The form started as the window starts it, on this line's settings.
    Startup FormStartup() const { return Startup{bench_.Folder() + "/kalvane", {"-I", "kalvane.ini"}}; }

    void Attach(DWORD location) {
        ftdi_bench::DeviceSpec spec;
        spec.location = location;
        Bench().Attach(spec);
    }

    // The board in the fixture at `index` becomes a new one, which carries
    // no serial of the series; the bench's history keeps the old one's.
    void NewBoard(unsigned index = 0) {
        for (int attempt = 1;; ++attempt) {
            try {
                Bench().SetSerialNumber(Bench().DeviceAt(index), "FT" + std::to_string(++boards_));
                return;
            } catch (const ftdi_bench::BenchError&) {
                if (attempt == 100) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    std::vector<std::string> History() {
        std::vector<std::string> serials;
        for (const ftdi_bench::HistoryEntry& entry : ftdi_bench::ReadHistory(Bench()))
            serials.push_back(entry.serialNumber);
        return serials;
    }

    // Every row as "serial state", by serial.
    std::map<std::string, std::string> Rows() const {
        std::map<std::string, std::string> rows;
        const std::string all = database_.Query(
            "SELECT coalesce(string_agg(serial || ' ' || state, ',' ORDER BY serial), '') FROM "
            "kalvane.devices");
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t comma = std::min(all.find(',', start), all.size());
            const std::string row = all.substr(start, comma - start);
            rows[row.substr(0, row.find(' '))] = row.substr(row.find(' ') + 1);
            start = comma + 1;
        }
        return rows;
    }

    std::string SeriesNext() const {
        return database_.Query("SELECT next_number FROM kalvane.series WHERE name = 'J2'");
    }

    test_support::BenchFolder bench_;
    TestDatabase database_;
    std::filesystem::path previous_;
    int boards_ = 0;
};

// kalvane-station run in the background, for a click that the bench
// stalls at one entry point.
class StalledStation {
public:
    StalledStation(ftdi_bench::Bench& bench, const std::string& entryPoint,
                   const std::vector<std::string>& arguments = {"program", "-I", "kalvane.ini", "--json"})
        : bench_(bench), process_((Stall(bench, entryPoint), KALVANE_STATION_PROGRAM), arguments) {}
    // A stall that was hit and never let go (the station was killed in it)
    // is gone, so that the next one is seen.
    ~StalledStation() { std::filesystem::remove(bench_.Folder() + "/stalled"); }

    // True once the click hangs in the stalled call.
    bool WaitForStall() {
        const std::string stalled = bench_.Folder() + "/stalled";
        for (int tries = 0; tries < 1500; ++tries) {
            if (!test_support::ReadFile(stalled).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Kill() { process_.Kill(); }
    // Lets the call go on; the exit code of the click's RESULT line, -1
    // when it ends without one.
    int Release() {
        std::filesystem::remove(bench_.Folder() + "/stalled");
        for (std::string line = process_.ReadLine(); !line.empty(); line = process_.ReadLine()) {
            output_ += line + "\n";
            const std::size_t exit = line.find("\"exit\":");
            if (Has(line, "\"code\":\"RESULT\"") && exit != std::string::npos)
                return std::atoi(line.c_str() + exit + 7);
        }
        return -1;
    }
    const std::string& Output() const { return output_; }

private:
    static void Stall(ftdi_bench::Bench& bench, const std::string& entryPoint) {
        std::filesystem::remove(bench.Folder() + "/stalled");
        ftdi_bench::SetStall(bench, bench.DeviceAt(0), entryPoint);
    }

    ftdi_bench::Bench& bench_;
    test_support::OtherProcess process_;
    std::string output_;
};

TEST_F(ClickDbTest, ProgramsTheSeriesNextSerialAndRefusesAUsedOne) {
    Attach(0x21);
    const StationRun first = RunStation("program -I kalvane.ini");
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_TRUE(Has(first.out, "serial=J2000041")) << first.out;
    EXPECT_EQ(database_.Query("SELECT state || ' ' || station || ' ' || location || ' ' || "
                              "(programmed_at IS NOT NULL) FROM kalvane.devices WHERE serial = 'J2000041'"),
              "programmed line-3 0x21 true");
    // The log still gets its line; the settings file's counter is not the
    // series' and stays as it was.
    EXPECT_TRUE(Has(test_support::ReadFile("production.log"), "J2000041\t"));
    EXPECT_TRUE(Has(test_support::ReadFile("kalvane.ini"), "SN=J2000001\r\n"));
    NewBoard();
    EXPECT_EQ(RunStation("program -I kalvane.ini").exitCode, 0);
    EXPECT_EQ(SeriesNext(), "43");

    // The series moved back onto used serials (by hand, or a restored
    // backup): refused before the board is touched, naming the row.
    database_.Query("UPDATE kalvane.series SET next_number = 41");
    NewBoard();
    const StationRun used = RunStation("program -I kalvane.ini");
    EXPECT_EQ(used.exitCode, 4) << used.out << used.err;
    EXPECT_TRUE(Has(used.err, "E_SERIAL_USED")) << used.err;
    EXPECT_TRUE(Has(used.err, "J2000041 už je v databázi (programmed, stanice line-3, 20")) << used.err;
    EXPECT_EQ(History(), (std::vector<std::string>{"J2000041", "J2000042"}));
    EXPECT_EQ(SeriesNext(), "41");

    // A board below the series, read back: reported as without the
    // database, with the board's serial; a station never moves a shared
    // series back, not even when told to take the counter.
    database_.Query("UPDATE kalvane.series SET next_number = 43");
    Bench().SetSerialNumber(Bench().DeviceAt(0), "J2000041");
    const StationRun read = RunStation("read -I kalvane.ini");
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
    ASSERT_EQ(read.OutLines().size(), 2u) << read.out << read.err;
    EXPECT_EQ(
        read.OutLines()[0].rfind("W_OLDER_SERIAL Zařízení má sériové číslo \"J2000041\", nižší než další "
                                 "uložené číslo \"J2000043\".",
                                 0),
        0u)
        << read.out;
    EXPECT_EQ(read.OutLines()[1],
              "RESULT serial=J2000041 log=" + bench_.Folder() + "/production.log command=read");
    const StationRun taken = RunStation("read -I kalvane.ini --take-counter --allow-lower");
    EXPECT_EQ(taken.exitCode, 4) << taken.out << taken.err;
    EXPECT_TRUE(Has(taken.err, "E_COUNTER_LOWER_AT_CLOSE")) << taken.err;
    EXPECT_EQ(SeriesNext(), "43");
    // A board ahead of the series moves it forward; the file's counter stays.
    Bench().SetSerialNumber(Bench().DeviceAt(0), "J2000060");
    const StationRun ahead = RunStation("read -I kalvane.ini --take-counter");
    EXPECT_EQ(ahead.exitCode, 0) << ahead.out << ahead.err;
    EXPECT_EQ(SeriesNext(), "60");
    EXPECT_TRUE(Has(test_support::ReadFile("kalvane.ini"), "SN=J2000001\r\n"));
}

// What stops the line before anything is reserved, at every start of
// `program`: a spool that the database contradicts or that cannot be read
// (E_SPOOL_STUCK, 6: a person must look at it, and it stays as it is), and
// a schema of another version (E_DATABASE_SCHEMA, 10).
TEST_F(ClickDbTest, AStuckSpoolOrAnotherSchemaStopsTheLine) {
    Attach(0x21);
    const std::string spool = "kalvane.ini.spool";
    const std::string at = "2026-12-16 08:00:00.000000+00";
    struct Case {
        const char* what;
        std::string line;  // the spool's text; empty: a folder stands there
        const char* version;
        int exitCode;
        const char* code;
    };
    const Case cases[] = {
        {"programmed without a reservation", "programmed\tJ2000099\t" + at + "\t\t\r\n", "3", 6,
         "E_SPOOL_STUCK"},
        {"failed without a reservation", "failed\tJ2000099\t" + at + "\t\t\r\n", "3", 6, "E_SPOOL_STUCK"},
        {"a folder at the spool's path", "", "3", 6, "E_SPOOL_STUCK"},
        {"schema version 4", "-", "4", 10, "E_DATABASE_SCHEMA"},
        {"schema version 1", "-", "1", 10, "E_DATABASE_SCHEMA"},
    };
    for (const Case& c : cases) {
        NewBoard();
        database_.Query("UPDATE kalvane.schema_version SET version = $1::integer", {c.version});
        if (c.line.empty()) {
            std::filesystem::create_directory(spool);
        } else if (c.line != "-") {
            test_support::WriteFile(spool, c.line);
        }
        const StationRun run = RunStation("program -I kalvane.ini");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.out << run.err;
        EXPECT_TRUE(Has(run.err, c.code)) << c.what << "\n" << run.err;
        if (c.line.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(spool)) << c.what;
        } else if (c.line != "-") {
            EXPECT_EQ(test_support::ReadFile(spool), c.line) << c.what;
        }
        std::filesystem::remove(spool);
        EXPECT_EQ(History(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(Rows(), (std::map<std::string, std::string>{})) << c.what;
        EXPECT_EQ(SeriesNext(), "41") << c.what;
    }
}

// The window's form: a typed counter and one taken by "ReadInfo()".
TEST_F(ClickDbTest, FormRefusesATypedOrReadUsedSerialBeforeProgramming) {
    Attach(0x21);
    StationControls controls;
    RecordingBoxes boxes;
    TMainForm form(controls, boxes, FormStartup());
    ASSERT_EQ(boxes.Notices(), std::vector<Notice>{});
    EXPECT_EQ(controls.CounterText(), "000041");  // the series' next, at start
    form.Button2Clicked();
    ASSERT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(controls.CounterText(), "000042");  // and after the click

    struct Case {
        const char* what;
        bool readInfo;  // the counter from the board; else typed
        bool answer;    // to the question whether the series goes back
        std::vector<Notice> notices;
    };
    const Case cases[] = {
        {"typed, not confirmed", false, false, {Notice::SeriesBack}},
        {"typed, confirmed", false, true, {Notice::SeriesBack, Notice::SerialUsed}},
        {"read, not confirmed", true, false, {Notice::SeriesBack, Notice::BoardInSeries}},
        {"read, confirmed", true, true, {Notice::SeriesBack, Notice::SerialUsed}},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        boxes.answer = c.answer;
        if (c.readInfo) {
            // The board itself carries the used serial (a rework).
            Bench().SetSerialNumber(Bench().DeviceAt(0), "J2000041");
            form.Button1Clicked();
        } else {
            NewBoard();
            controls.SetCounterText("000041");
        }
        // Unconfirmed, "ReadInfo()" leaves the series' number in the box,
        // and the board is refused as one of the series.
        if (c.readInfo && !c.answer) {
            EXPECT_EQ(controls.CounterText(), "000042") << c.what;
        }
        form.Button2Clicked();
        EXPECT_EQ(boxes.Notices(), c.notices) << c.what;
        if (c.notices.back() == Notice::SerialUsed) {
            EXPECT_TRUE(Has(boxes.boxes.back().text, "stanice line-3")) << boxes.boxes.back().text;
        }
        EXPECT_EQ(History(), std::vector<std::string>{"J2000041"}) << c.what;
        EXPECT_EQ(SeriesNext(), "42") << c.what;
    }

    // A counter typed ahead moves the series forward, without a question.
    boxes.Clear();
    NewBoard();
    controls.SetCounterText("000050");
    form.Button2Clicked();
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(History().back(), "J2000050");
    EXPECT_EQ(SeriesNext(), "51");
    EXPECT_EQ(controls.CounterText(), "000051");
}

// The form's refusals of a [Database] section or a series it cannot use, at
// start and at the click: the box, and nothing programmed, reserved, logged
// or stored, in the database or in the settings file (whose own counter a
// line on the database never falls back to).
class FormDbRefusalTest : public ClickDbTest {
protected:
    // The settings file with `serial` ([Serial] keys) and `database` (the
    // [Database] keys) as they stand.
    void WriteSettings(const std::string& serial, const std::string& database) {
        settings_ = "[Serial]\r\n" + serial +
                    "LogFile=production.log\r\n[USB]\r\nDescription=W\r\n[Database]\r\n" + database;
        test_support::WriteFile("kalvane.ini", settings_);
    }

    // Nothing reached a board, the record, the log or the settings file.
    void ExpectNothingDone(const std::string& what) {
        EXPECT_EQ(History(), std::vector<std::string>{}) << what;
        EXPECT_EQ(Rows(), (std::map<std::string, std::string>{})) << what;
        EXPECT_EQ(SeriesNext(), "41") << what;
        EXPECT_EQ(test_support::ReadFile("production.log"), "") << what;
        EXPECT_EQ(test_support::ReadFile("kalvane.ini"), settings_) << what;
        EXPECT_FALSE(std::filesystem::exists("kalvane.ini.spool")) << what;
    }

    std::string settings_;
};

TEST_F(FormDbRefusalTest, AnUnusableDatabaseSectionIsRefusedAtStartAndAtTheClick) {
    Attach(0x21);
    const std::string station = "Connection=" + database_.StationConnection() + "\r\n";
    struct Case {
        const char* what;
        std::string database;
    };
    const Case cases[] = {
        {"no Connection", "Series=J2\r\nStation=line-3\r\n"},
        {"an empty Connection", "Connection=\r\nStation=line-3\r\n"},
        {"an empty Station", station + "Station=\r\n"},
        {"a password",
         "Connection=" + database_.StationConnection() + " password=hunter2\r\nStation=line-3\r\n"},
        {"a password in a URI",
         "Connection=postgresql://line_station:hunter2@/" + database_.Name() + "\r\nStation=line-3\r\n"},
        // libpq's message for it quotes the whole URI.
        {"a password in a URI libpq cannot read",
         "Connection=postgresql://line_station:hunter2@[::1/" + database_.Name() + "\r\nStation=line-3\r\n"},
    };
    for (const Case& c : cases) {
        WriteSettings("Prefix=J2\r\nSN=J2000001\r\n", c.database);
        NewBoard();
        StationControls controls;
        RecordingBoxes boxes;
        TMainForm form(controls, boxes, FormStartup());
        EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::DatabaseSettingsRefused}) << c.what;
        boxes.Clear();
        form.Button2Clicked();
        EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::DatabaseSettingsRefused}) << c.what;
        // The secret is never shown back.
        for (const std::string& text : boxes.Texts())
            EXPECT_FALSE(Has(text, "hunter2")) << c.what << ": " << text;
        // Closing stores nothing either: the file's SN is not this line's counter.
        EXPECT_TRUE(form.CloseQuery()) << c.what;
        ExpectNothingDone(c.what);
    }

    // An incomplete section made good while the window is open: the next
    // click reads it again and programs the series' next serial.
    WriteSettings("Prefix=J2\r\nSN=J2000001\r\n", cases[0].database);
    StationControls controls;
    RecordingBoxes boxes;
    TMainForm form(controls, boxes, FormStartup());
    ASSERT_EQ(boxes.Notices(), std::vector<Notice>{Notice::DatabaseSettingsRefused});
    WriteSettings("Prefix=J2\r\nSN=J2000001\r\n", station + "Station=line-3\r\n");
    boxes.Clear();
    form.Button2Clicked();
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(History(), std::vector<std::string>{"J2000041"});
    EXPECT_EQ(Rows(), (std::map<std::string, std::string>{{"J2000041", "programmed"}}));
}

// The series' prefix is not the settings' (J2 against J3): refused at start
// and at each click, a counter typed into the box included, and the series
// is not moved at close either.
TEST_F(FormDbRefusalTest, ASeriesOfAnotherPrefixIsRefused) {
    Attach(0x21);
    WriteSettings("Prefix=J3\r\nSN=J3000001\r\n",
                  "Connection=" + database_.StationConnection() + "\r\nSeries=J2\r\nStation=line-3\r\n");
    StationControls controls;
    RecordingBoxes boxes;
    TMainForm form(controls, boxes, FormStartup());
    ASSERT_EQ(boxes.Notices(), std::vector<Notice>{Notice::SeriesPrefixDiffers});
    EXPECT_TRUE(Has(boxes.boxes.front().text, "Řada J2 má v databázi prefix \"J2\", soubor nastavení \"J3\""))
        << boxes.boxes.front().text;
    EXPECT_EQ(controls.CounterText(), "");
    for (const char* counter : {"", "000050"}) {
        boxes.Clear();
        controls.SetCounterText(counter);
        form.Button2Clicked();
        EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::SeriesPrefixDiffers}) << counter;
    }
    // The box still says 000050 at close: the series of the other prefix
    // is not moved to it.
    boxes.Clear();
    EXPECT_TRUE(form.CloseQuery());
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::SeriesPrefixDiffers});
    ExpectNothingDone("J3 against the series J2");
}

// A box whose counter is no plain number (typed with a sign or a space)
// asks the series for no serial: refused before anything is reserved.
TEST_F(FormDbRefusalTest, ABoxSerialWithoutANumberIsRefused) {
    Attach(0x21);
    WriteSettings("Prefix=J2\r\nSN=J2000001\r\n",
                  "Connection=" + database_.StationConnection() + "\r\nStation=line-3\r\n");
    StationControls controls;
    RecordingBoxes boxes;
    TMainForm form(controls, boxes, FormStartup());
    ASSERT_EQ(boxes.Notices(), std::vector<Notice>{});
    ASSERT_EQ(controls.CounterText(), "000041");
    for (const char* counter : {"+00050", " 00050"}) {
        boxes.Clear();
        controls.SetCounterText(counter);
        form.Button2Clicked();
        EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::SeriesNoNumber}) << "\"" << counter << "\"";
        EXPECT_TRUE(Has(boxes.boxes.back().text, std::string("\"J2") + counter + "\""))
            << boxes.boxes.back().text;
    }
    boxes.Clear();
    EXPECT_TRUE(form.CloseQuery());
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{});
    ExpectNothingDone("a counter without a number");
}

// "program --dry-run" beside "program", for every refusal that can be set
// up and for records waiting in the spool: the dry run exits as the click
// does and writes nothing at all (the settings file, the log, a lock file,
// the spool, the database's rows and series, a board).
class DryRunDbTest : public ClickDbTest {
protected:
    // The line's folder, but for the bench's own: each file with its bytes,
    // each folder as such.
    std::map<std::string, std::string> LineFolder() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(bench_.Folder())) {
            const std::string path = entry.path().lexically_relative(bench_.Folder()).generic_string();
            if (path == "bench" || path.rfind("bench/", 0) == 0) continue;
            entries[path] =
                entry.is_regular_file() ? test_support::ReadFile(entry.path().string()) : "<folder>";
        }
        return entries;
    }

    // Everything a run could write, the bench's history included.
    struct Written {
        std::map<std::string, std::string> folder, rows;
        std::string series;
        std::vector<std::string> history;
        bool operator==(const Written& other) const {
            return folder == other.folder && rows == other.rows && series == other.series &&
                   history == other.history;
        }
    };
    Written Everything() {
        return {LineFolder(), Rows(),
                database_.Query("SELECT prefix || ' ' || next_number FROM kalvane.series WHERE name = 'J2'"),
                History()};
    }

    // The line as it starts: its settings, one new board, no log, lock
    // file or spool, the series at 41 without rows.
    void Reset(const std::string& settings) {
        for (const char* file : {"production.log", "kalvane.ini.lock", "kalvane.ini.spool"}) {
            if (std::filesystem::is_symlink(file)) std::filesystem::remove(file);
            if (std::filesystem::exists(file))
                std::filesystem::permissions(file, std::filesystem::perms::all);
            std::filesystem::remove_all(file);
        }
        test_support::WriteFile("kalvane.ini", settings);
        database_.Query("DELETE FROM kalvane.devices");
        database_.Query("UPDATE kalvane.series SET next_number = 41");
        database_.Query("UPDATE kalvane.schema_version SET version = $1::integer",
                        {std::to_string(factory::kSchemaVersion)});
        while (!Bench().Devices().empty()) Bench().Detach(0);
        Attach(0x21);
        NewBoard();
    }
};

TEST_F(DryRunDbTest, ExitsAsTheClickDoesAndWritesNothing) {
    const std::string line = LineSettings(database_, "line-3", "production.log");
    const std::string spoolWaiting = "programmed\tJ2000041\t2026-12-15 10:20:30.000000+00\t\t0x21\r\n";
    struct Case {
        const char* what;
        std::string settings;
        std::function<void()> set;  // the folder, bench and database before the runs
        bool lockHeld;              // another station holds the settings
        int exitCode;
        const char* code;  // in the dry run's output
    };
    const auto nothing = [] {};
    const std::vector<Case> cases = {
        {"records wait in the spool", line,
         [&] {
             database_.Query(
                 "INSERT INTO kalvane.devices (serial, series, state, station) VALUES ('J2000041', 'J2', "
                 "'reserved', 'line-3')");
             database_.Query("UPDATE kalvane.series SET next_number = 42");
             test_support::WriteFile("kalvane.ini.spool", spoolWaiting);
         },
         false, 0,
         "\"code\":\"W_SPOOL_PENDING\",\"outcome\":\"done\",\"exit\":0,\"text\":\"Records wait in "
         "the spool: a click writes them to the database first.\",\"records\":1"},
        {"the next serial has a row", line,
         [this] {
             database_.Query(
                 "INSERT INTO kalvane.devices (serial, series, state, station) VALUES ('J2000041', 'J2', "
                 "'reserved', 'line-9')");
         },
         false, 4, "E_SERIAL_USED"},
        {"a spool record without its reservation", line,
         [] {
             test_support::WriteFile("kalvane.ini.spool", "failed\tJ2000099\t2026-12-15 10:20:30+00\t\t\r\n");
         },
         false, 6, "E_SPOOL_STUCK"},
        {"a spool time the server refuses", line,
         [&] {
             database_.Query(
                 "INSERT INTO kalvane.devices (serial, series, state, station) VALUES ('J2000041', 'J2', "
                 "'reserved', 'line-3')");
             database_.Query("UPDATE kalvane.series SET next_number = 42");
             test_support::WriteFile("kalvane.ini.spool",
                                     "programmed\tJ2000041\t2026-13-45 99:00:00+00\t\t\r\n");
         },
         false, 6, "E_SPOOL_STUCK"},
        {"a schema of another version", line,
         [this] { database_.Query("UPDATE kalvane.schema_version SET version = 4"); }, false, 10,
         "E_DATABASE_SCHEMA"},
        {"a torn spool", line, [] { test_support::WriteFile("kalvane.ini.spool", "programmed\tJ20"); }, false,
         6, "E_SPOOL_STUCK"},
        {"a folder at the spool's path", line,
         [] {
             std::filesystem::create_directory("kalvane.ini.spool");
             test_support::WriteFile("kalvane.ini.spool/keep", "");
         },
         false, 6, "E_SPOOL_STUCK"},
        {"a spool that cannot be written", line,
         [] { std::filesystem::create_symlink("missing-folder/kalvane.ini.spool", "kalvane.ini.spool"); },
         false, 4, "E_SPOOL_OPEN"},
        {"a series of another prefix",
         "[Serial]\r\nPrefix=J3\r\nSN=J3000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=W\r\n"
         "[Database]\r\nConnection=" +
             database_.StationConnection() + "\r\nSeries=J2\r\nStation=line-3\r\n",
         nothing, false, 10, "E_SERIES_PREFIX"},
        {"the database unreachable",
         "[Serial]\r\nPrefix=J2\r\nLogFile=production.log\r\n[USB]\r\nDescription=W\r\n[Database]\r\n"
         "Connection=host=/nonexistent-kalvane-socket dbname=k\r\nStation=line-3\r\n",
         nothing, false, 9, "E_DATABASE_UNREACHABLE"},
        {"the settings held by another station", line, nothing, true, 8, "E_SETTINGS_LOCKED"},
        {"a read-only log", line,
         [] {
             test_support::WriteFile("production.log", "J2000040\t12/15/26 10:20:30\r\n");
             std::filesystem::permissions("production.log", std::filesystem::perms::owner_read);
         },
         false, 4, "E_LOG_OPEN"},
        {"a folder at the log's path", line, [] { std::filesystem::create_directory("production.log"); },
         false, 4, "E_LOG_OPEN"},
        {"a board of the series", line, [this] { Bench().SetSerialNumber(Bench().DeviceAt(0), "J2000040"); },
         false, 4, "E_BOARD_HAS_SERIAL"},
        {"no device", line, [this] { Bench().Detach(0); }, false, 3, "E_NOT_ONE_DEVICE"},
        {"two devices", line, [this] { Attach(0x22); }, false, 3, "E_NOT_ONE_DEVICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(c.settings);
        c.set();
        std::optional<platform::SettingsLock> held;
        if (c.lockHeld) held.emplace("kalvane.ini");
        const Written before = Everything();
        const StationRun dryRun = RunStation("program -I kalvane.ini --dry-run --json");
        EXPECT_EQ(dryRun.exitCode, c.exitCode) << dryRun.out << dryRun.err;
        EXPECT_TRUE(Has(dryRun.out, c.code)) << dryRun.out;
        EXPECT_TRUE(Everything() == before) << "the dry run wrote";
        const StationRun click = RunStation("program -I kalvane.ini --json");
        EXPECT_EQ(click.exitCode, c.exitCode) << click.out << click.err;
    }
}

// Another station programs the board while the click waits in FT_Open:
// the dry run refuses it against the series as the database has it under
// the lock, as the click's reservation does.
TEST_F(DryRunDbTest, RefusesABoardAnotherStationProgrammedMeanwhile) {
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "program");
        Reset(LineSettings(database_, "line-3", "production.log"));
        std::vector<std::string> arguments{"program", "-I", "kalvane.ini", "--json"};
        if (dryRun) arguments.emplace_back("--dry-run");
        StalledStation station(Bench(), "FT_Open", arguments);
        ASSERT_TRUE(station.WaitForStall());
        // Station line-9 reserved J2000041 and programmed this board with it.
        database_.Query("UPDATE kalvane.series SET next_number = 42");
        database_.Query(
            "INSERT INTO kalvane.devices (serial, series, state, station, programmed_at) VALUES ('J2000041', "
            "'J2', 'programmed', 'line-9', now())");
        Bench().SetSerialNumber(Bench().DeviceAt(0), "J2000041");
        const Written before = Everything();
        EXPECT_EQ(station.Release(), 4) << station.Output();
        EXPECT_TRUE(Has(station.Output(), "\"code\":\"E_BOARD_HAS_SERIAL\"")) << station.Output();
        const Written after = Everything();
        EXPECT_EQ(after.rows, before.rows);
        EXPECT_EQ(after.series, before.series);
        EXPECT_EQ(after.history, before.history);
        if (dryRun) {
            EXPECT_TRUE(after == before) << "the dry run wrote";
        }
    }
}

// Another front's store while the click waits in FT_Open: the dry run
// follows the moved counter as the click does, and is refused for one that
// went back as the click is.
TEST_F(DryRunDbTest, FollowsTheCounterAnotherFrontMovedAsTheClickDoes) {
    const auto settings = [](const std::string& stored) {
        return "[Serial]\r\nPrefix=J2\r\nSN=" + stored +
               "\r\nLogFile=production.log\r\n[USB]\r\nDescription=W\r\n";
    };
    struct Case {
        const char* stored;  // what the other front stores meanwhile
        int exitCode;
        const char* serial;  // that the dry run reports and the click programs
    };
    for (const Case& c : {Case{"J2000005", 0, "J2000005"}, Case{"J2000000", 4, nullptr}}) {
        SCOPED_TRACE(c.stored);
        for (const bool dryRun : {true, false}) {
            Reset(settings("J2000001"));
            std::vector<std::string> arguments{"program", "-I", "kalvane.ini", "--json"};
            if (dryRun) arguments.emplace_back("--dry-run");
            StalledStation station(Bench(), "FT_Open", arguments);
            ASSERT_TRUE(station.WaitForStall());
            test_support::WriteFile("kalvane.ini", settings(c.stored));
            const Written before = Everything();
            EXPECT_EQ(station.Release(), c.exitCode) << station.Output();
            if (dryRun) {
                EXPECT_TRUE(Everything() == before) << "the dry run wrote";
            }
            if (c.serial != nullptr) {
                EXPECT_TRUE(Has(station.Output(), std::string("\"serial\":\"") + c.serial + "\""))
                    << station.Output();
            }
        }
    }
    // Only the click of the moved counter programmed.
    EXPECT_EQ(History(), std::vector<std::string>{"J2000005"});
}

// The server stopped (as a crash or a pulled cable leaves it) at each step
// of a click. Runs in the ctest entry that may stop the server.
TEST_F(ClickDbTest, ServerStoppedAtEachStepOfAClick) {
    Attach(0x21);
    const std::string spool = "kalvane.ini.spool";
    {
        // Before the reservation: refused, nothing written anywhere.
        ServerBack back;
        ASSERT_TRUE(test_support::StopServer());
        const StationRun refused = RunStation("program -I kalvane.ini");
        EXPECT_EQ(refused.exitCode, 9) << refused.out << refused.err;
        EXPECT_TRUE(Has(refused.err, "E_DATABASE_UNREACHABLE")) << refused.err;
    }
    EXPECT_EQ(History(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(spool));
    EXPECT_EQ(test_support::ReadFile("production.log"), "");
    EXPECT_EQ(Rows(), (std::map<std::string, std::string>{}));

    {
        // Between the reservation and FT_EE_Program, the station killed:
        // the row stays reserved, a gap that is never handed out again.
        ServerBack back;
        StalledStation station(Bench(), "FT_EE_Program");
        ASSERT_TRUE(station.WaitForStall());
        ASSERT_TRUE(test_support::StopServer());
        station.Kill();
    }
    EXPECT_EQ(History(), std::vector<std::string>{});
    EXPECT_EQ(Rows(), (std::map<std::string, std::string>{{"J2000041", "reserved"}}));

    // Between the reservation and FT_EE_Program, and between programming
    // and the record, the station goes on: the device is programmed, its
    // record waits in the spool, the station exits 6.
    for (const char* step : {"FT_EE_Program", ftdi_bench::kProgramWrittenStall}) {
        ServerBack back;
        NewBoard();
        StalledStation station(Bench(), step);
        ASSERT_TRUE(station.WaitForStall()) << step;
        ASSERT_TRUE(test_support::StopServer());
        EXPECT_EQ(station.Release(), 6) << step << "\n" << station.Output();
        EXPECT_TRUE(Has(station.Output(), "E_RECORD_SPOOLED")) << station.Output();
    }
    EXPECT_EQ(History(), (std::vector<std::string>{"J2000042", "J2000043"}));
    EXPECT_EQ(test_support::ReadFile(spool).rfind("programmed\tJ2000043\t", 0), 0u)
        << test_support::ReadFile(spool);
    // The second station replayed the first one's spool at its start; its
    // own record waits in the spool, the row reserved until the replay.
    EXPECT_EQ(Rows(), (std::map<std::string, std::string>{
                          {"J2000041", "reserved"}, {"J2000042", "programmed"}, {"J2000043", "reserved"}}));

    {
        // A spool that cannot be written either: the station's error line
        // carries the record, as a log line that cannot be written. (It
        // replayed J2000043 at its start.)
        ServerBack back;
        NewBoard();
        StalledStation station(Bench(), ftdi_bench::kProgramWrittenStall);
        ASSERT_TRUE(station.WaitForStall());
        ASSERT_TRUE(test_support::StopServer());
        test_support::WriteFile(spool, "");
        std::filesystem::permissions(spool, std::filesystem::perms::owner_read);
        EXPECT_EQ(station.Release(), 6) << station.Output();
        EXPECT_TRUE(Has(station.Output(), "\"code\":\"E_SPOOL_WRITE\"")) << station.Output();
        EXPECT_TRUE(Has(station.Output(), "J2000044")) << station.Output();
        EXPECT_EQ(test_support::ReadFile(spool), "");
        std::filesystem::remove(spool);
    }

    // Server back: the next click replays the spool before anything else.
    NewBoard();
    const StationRun next = RunStation("program -I kalvane.ini");
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_FALSE(std::filesystem::exists(spool));
    EXPECT_EQ(Rows(), (std::map<std::string, std::string>{{"J2000041", "reserved"},
                                                          {"J2000042", "programmed"},
                                                          {"J2000043", "programmed"},
                                                          {"J2000044", "reserved"},
                                                          {"J2000045", "programmed"}}));
    EXPECT_EQ(History(), (std::vector<std::string>{"J2000042", "J2000043", "J2000044", "J2000045"}));
    const std::string log = test_support::ReadFile("production.log");
    for (const char* serial : {"J2000042\t", "J2000043\t", "J2000044\t", "J2000045\t"})
        EXPECT_TRUE(Has(log, serial)) << log;
}

// The window's form after programming, with the server gone and the spool
// unwritable: the record waits in the form, every click is refused until it
// is kept, and closing shows its line.
TEST_F(ClickDbTest, ServerStoppedAndSpoolUnwritableTheFormKeepsTheRecord) {
    Attach(0x21);
    const std::string spool = "kalvane.ini.spool";
    StationControls controls;
    RecordingBoxes boxes;
    TMainForm form(controls, boxes, FormStartup());
    ASSERT_EQ(controls.CounterText(), "000041");
    {
        ServerBack back;
        std::filesystem::remove(Bench().Folder() + "/stalled");
        ftdi_bench::SetStall(Bench(), Bench().DeviceAt(0), ftdi_bench::kProgramWrittenStall);
        std::thread click([&form] { form.Button2Clicked(); });
        bool stalled = false;
        for (int tries = 0; tries < 1500 && !stalled; ++tries) {
            stalled = !test_support::ReadFile(Bench().Folder() + "/stalled").empty();
            if (!stalled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const bool stopped = stalled && test_support::StopServer();
        // A folder where the spool should be: it can be neither written
        // nor read (nor removed as replayed).
        std::filesystem::create_directory(spool);
        test_support::WriteFile(spool + "/keep", "");
        std::filesystem::remove(Bench().Folder() + "/stalled");
        click.join();
        ASSERT_TRUE(stopped);
        const std::vector<Notice> notices = boxes.Notices();
        ASSERT_FALSE(notices.empty());
        // Then the series cannot be read for the box, as the server is
        // gone (every start asks it first): said once, the box left empty.
        EXPECT_EQ(notices, (std::vector<Notice>{Notice::SpoolWriteFailed, Notice::DatabaseUnreachable}));
        EXPECT_EQ(controls.CounterText(), "");

        // The next click is refused before anything, and so is every one
        // until the record is kept; closing shows its line.
        boxes.Clear();
        NewBoard();
        form.Button2Clicked();
        EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::RecordPending});
        boxes.Clear();
        form.CloseQuery();
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_EQ(boxes.boxes.front().notice, Notice::RecordLostAtClose);
        EXPECT_TRUE(Has(boxes.boxes.front().text, "programmed\tJ2000041\t")) << boxes.boxes.front().text;
        EXPECT_EQ(History(), std::vector<std::string>{"J2000041"});
        std::filesystem::remove_all(spool);
    }
    // Server back: the record goes in first, then the click programs.
    boxes.Clear();
    form.Button2Clicked();
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(Rows(),
              (std::map<std::string, std::string>{{"J2000041", "programmed"}, {"J2000042", "programmed"}}));
    EXPECT_FALSE(std::filesystem::exists(spool));
}

// A spool that could not take the click's record refuses the click before
// a serial is reserved: no row, no serial used, the board untouched; once
// it can be written again, the series' next serial is programmed.
TEST_F(ClickDbTest, ASpoolThatCannotBeWrittenRefusesBeforeASerialIsUsed) {
    Attach(0x21);
    // The spool's name stands for a file in a folder that is not there.
    std::filesystem::create_symlink("missing-folder/kalvane.ini.spool", "kalvane.ini.spool");
    StationControls controls;
    RecordingBoxes boxes;
    TMainForm form(controls, boxes, FormStartup());
    boxes.Clear();
    form.Button2Clicked();
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::SpoolOpenFailed});
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(SeriesNext(), "41");
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(std::filesystem::is_symlink("kalvane.ini.spool"));

    std::filesystem::remove("kalvane.ini.spool");
    boxes.Clear();
    form.Button2Clicked();
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(Rows(), (std::map<std::string, std::string>{{"J2000041", "programmed"}}));
    // The check leaves no spool behind.
    EXPECT_FALSE(std::filesystem::exists("kalvane.ini.spool"));
}

// The kill matrix with the database: the station killed at each step of a
// click, started again on the next board. No serial on two devices, every
// programmed device has its row, and a row is programmed only for a device
// that was.
TEST_F(ClickDbTest, KilledAtEachStepTheRecordMatchesTheDevices) {
    Attach(0x21);
    std::set<std::string> unrecordedOk;  // killed between its write and the record
    for (const char* step :
         {"FT_Open", "FT_EE_Program", ftdi_bench::kProgramWrittenStall, "FT_EE_UASize", "FT_Close"}) {
        NewBoard();
        ASSERT_EQ(RunStation("program -I kalvane.ini").exitCode, 0) << step;
        NewBoard();
        StalledStation station(Bench(), step);
        ASSERT_TRUE(station.WaitForStall()) << step;
        station.Kill();
        if (std::string(step) == ftdi_bench::kProgramWrittenStall) unrecordedOk.insert(History().back());
        NewBoard();
        const StationRun after = RunStation("program -I kalvane.ini");
        EXPECT_EQ(after.exitCode, 0) << step << "\n" << after.out << after.err;
    }
    const std::vector<std::string> history = History();
    EXPECT_EQ(std::set<std::string>(history.begin(), history.end()).size(), history.size())
        << "a serial on two devices";
    const std::map<std::string, std::string> rows = Rows();
    for (const std::string& serial : history) {
        const auto row = rows.find(serial);
        ASSERT_NE(row, rows.end()) << serial << " programmed without a row";
        EXPECT_EQ(row->second, unrecordedOk.count(serial) ? "reserved" : "programmed") << serial;
    }
    for (const auto& [serial, state] : rows) {
        if (state == "programmed") {
            EXPECT_NE(std::find(history.begin(), history.end(), serial), history.end()) << serial;
        }
    }
    // The two kills after the record (FT_EE_UASize, FT_Close) and the one
    // before the device was opened leave no gap; FT_EE_Program leaves one.
    EXPECT_EQ(rows.size(), history.size() + 1);
}

// Four stations on two PCs (two settings files, each with its own log and
// spool) program one series at once.
TEST_F(ClickDbTest, FourStationsOnTwoPcsNeverShareASerial) {
    const char* runsText = std::getenv("KALVANE_DB_RACE_RUNS");
    const int runs = runsText != nullptr ? std::atoi(runsText) : 200;
    for (const char* pc : {"pc-1", "pc-2"}) {
        std::filesystem::create_directory(pc);
        test_support::WriteFile(std::string(pc) + "/kalvane.ini",
                                LineSettings(database_, pc, bench_.Folder() + "/" + pc + "/production.log"));
    }
    const DWORD locations[] = {0x21, 0x22, 0x23, 0x24};
    for (const DWORD location : locations) Attach(location);
    // A jig tries a run again that found its PC's settings held by the
    // other station of that PC, or its board not listed for a moment.
    constexpr int kTriesPerRun = 10;
    std::vector<int> done(4, 0);
    std::vector<std::vector<std::string>> failures(4);
    const auto loop = [&](unsigned which) {
        const std::string arguments = std::string("program -I pc-") + std::to_string(which % 2 + 1) +
                                      "/kalvane.ini --location 0x" + std::to_string(21 + which);
        for (int run = 0; run < runs; ++run) {
            Bench().SetSerialNumber(Bench().DeviceAt(which), "FT" + std::to_string(which * 100000 + run));
            for (int attempt = 1; attempt <= kTriesPerRun; ++attempt) {
                const StationRun result = RunStation(arguments);
                if (result.exitCode == 0) {
                    ++done[which];
                    break;
                }
                const bool again =
                    Has(result.err, "E_SETTINGS_LOCKED") || Has(result.err, "E_NOT_ONE_DEVICE");
                if (!again || attempt == kTriesPerRun) {
                    failures[which].push_back(result.out + result.err);
                    break;
                }
            }
        }
    };
    std::vector<std::thread> stations;
    for (unsigned which = 0; which < 4; ++which) stations.emplace_back(loop, which);
    for (std::thread& station : stations) station.join();

    for (unsigned which = 0; which < 4; ++which)
        EXPECT_EQ(done[which], runs) << ::testing::PrintToString(failures[which]);
    const std::vector<std::string> history = History();
    EXPECT_EQ(history.size(), static_cast<std::size_t>(done[0] + done[1] + done[2] + done[3]));
    const std::set<std::string> distinct(history.begin(), history.end());
    EXPECT_EQ(distinct.size(), history.size()) << "a serial reached two programmings";
    std::set<std::string> programmedRows;
    for (const auto& [serial, state] : Rows()) {
        if (state == "programmed") programmedRows.insert(serial);
    }
    EXPECT_EQ(programmedRows, distinct);
}

}  // namespace

}  // namespace kalvane
