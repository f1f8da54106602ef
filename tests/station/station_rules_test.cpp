// The command-line front's own rules: its options, what each box of the form
// means as an exit code and its event lines.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "station/board_report.h"
#include "station/event_lines.h"
#include "station/exit_codes.h"
#include "station/notice_outcomes.h"
#include "station/station_boxes.h"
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
        {"program", "--once"},
        {"program", "--slots", "bed"},
        {"watch", "--location", "0x11"},
        {"watch", "--dry-run"},
        {"watch", "--settle", "1", "--settle", "2"},
        {"watch", "--settle", "-1"},
        {"watch", "--settle", "1."},
        {"watch", "--cool-down", "0.0001"},
        {"watch", "--cool-down", "3601"},
        {"watch", "--slots"},
    };
    for (const auto& arguments : refused) {
        const ParsedStationOptions parsed = ParseStationOptions(arguments);
        EXPECT_FALSE(parsed.options) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(parsed.error.empty()) << ::testing::PrintToString(arguments);
    }
}

TEST(StationOptionsTest, WatchOptions) {
    const ParsedStationOptions parsed =
        ParseStationOptions({"watch", "-I", "line.ini", "--slots", "bed", "--once", "--rework", "--settle",
                             "0.25", "--cool-down", "12"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->command, StationCommand::Watch);
    EXPECT_EQ(parsed.options->slotsPath, "bed");
    EXPECT_TRUE(parsed.options->once);
    EXPECT_TRUE(parsed.options->rework);
    EXPECT_EQ(parsed.options->settle, std::chrono::milliseconds(250));
    EXPECT_EQ(parsed.options->coolDown, std::chrono::milliseconds(12000));
    const StationOptions defaults = *ParseStationOptions({"watch"}).options;
    EXPECT_EQ(defaults.settle, std::chrono::milliseconds(1000));
    EXPECT_FALSE(defaults.once);
    EXPECT_EQ(ParseSeconds("0"), std::chrono::milliseconds(0));
    EXPECT_EQ(ParseSeconds("3600"), std::chrono::milliseconds(3600000));
    EXPECT_EQ(ParseSeconds("1.5"), std::chrono::milliseconds(1500));
}

// What the watcher makes of a worker's lines: by the codes and the exit,
// the serial used up only where one was, a worker that left no RESULT.
TEST(BoardReportTest, AWorkersLinesGiveTheBoardsResult) {
    const auto report = [](const std::vector<std::string>& lines, int status,
                           std::optional<int> signal = std::nullopt) {
        return ReportOfWorker(lines, status, signal);
    };
    const BoardReport programmed = report(
        {R"({"code":"I_PROGRAMMED","exit":0,"serial":"J2000007"})",
         R"({"code":"RESULT","exit":0,"serial":"J2000007","chip_id":"C0DE0001","user_area":48,"command":"program"})"},
        0);
    EXPECT_EQ(programmed.result, BoardReport::Result::Done);
    EXPECT_EQ(programmed.serial, "J2000007");
    EXPECT_EQ(programmed.chipId, "C0DE0001");
    EXPECT_EQ(programmed.userArea, 48);

    const BoardReport failed =
        report({R"({"code":"E_PROGRAMMING_FAILED","exit":5,"serial":"J2000008","status":"FT_IO_ERROR"})",
                R"({"code":"RESULT","exit":5,"serial":"J2000008"})"},
               5);
    EXPECT_EQ(failed.result, BoardReport::Result::Failed);
    EXPECT_EQ(failed.exitCode, 5);
    EXPECT_EQ(failed.serial, "J2000008");
    EXPECT_EQ(failed.status, "FT_IO_ERROR");
    EXPECT_EQ(failed.notice, "E_PROGRAMMING_FAILED");

    // Refused before a serial was reserved: the counter's next serial in the
    // line is nobody's.
    const BoardReport skipped = report(
        {R"({"code":"E_BOARD_HAS_SERIAL","exit":4,"serial":"J2000009"})", R"({"code":"RESULT","exit":4})"},
        4);
    EXPECT_EQ(skipped.result, BoardReport::Result::Skipped);
    EXPECT_EQ(skipped.reason, "already-programmed");
    const BoardReport refused = report(
        {R"({"code":"E_LOG_SPACE","exit":4,"serial":"J2000009"})", R"({"code":"RESULT","exit":4})"}, 4);
    EXPECT_EQ(refused.result, BoardReport::Result::Failed);
    EXPECT_EQ(refused.serial, nullptr);
    EXPECT_EQ(refused.notice, "E_LOG_SPACE");

    EXPECT_EQ(report({R"({"code":"E_SETTINGS_LOCKED","exit":8})", R"({"code":"RESULT","exit":8})"}, 8).result,
              BoardReport::Result::Again);
    EXPECT_EQ(report({R"({"code":"E_NOT_ONE_DEVICE","exit":3})", R"({"code":"RESULT","exit":3})"}, 3).result,
              BoardReport::Result::Again);
    // Its line says done, its status not: the worse of the two.
    EXPECT_EQ(report({R"({"code":"RESULT","exit":0})"}, 6).exitCode, 6);
    // A held signal re-raised after the RESULT: the RESULT stands.
    EXPECT_EQ(report({R"({"code":"RESULT","exit":0})"}, 143, SIGTERM).result, BoardReport::Result::Done);

    const BoardReport stopped = report({"not json"}, 143, SIGTERM);
    EXPECT_EQ(stopped.exitCode, 4);
    EXPECT_EQ(stopped.notice, "E_WORKER_STOPPED");
    constexpr int kKill = 9;  // SIGKILL, which a Windows build does not name
    const BoardReport lost = report({R"({"code":"I_PROGRAMMED","exit":0})"}, 137, kKill);
    EXPECT_EQ(lost.result, BoardReport::Result::Failed);
    EXPECT_EQ(lost.exitCode, 6);
    EXPECT_EQ(lost.notice, "E_WORKER_LOST");
    EXPECT_EQ(report({}, 0).exitCode, 6);
}

TEST(BoardReportTest, TheWorstExitOfTheBoards) {
    EXPECT_EQ(WorseExit(0, 4), 4);
    EXPECT_EQ(WorseExit(4, 5), 5);
    EXPECT_EQ(WorseExit(6, 5), 6);
    EXPECT_EQ(WorseExit(5, 2), 5);
    EXPECT_EQ(WorseExit(8, 3), 3);
    EXPECT_EQ(WorseExit(0, 0), 0);
    EXPECT_EQ(WorseExit(10, 6), 6);
}

TEST(StationOptionsTest, LocationLimits) {
    EXPECT_EQ(ParseLocation("0"), 0u);
    EXPECT_EQ(ParseLocation("0xffffffff"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseLocation("4294967295"), 0xFFFFFFFFu);
    EXPECT_FALSE(ParseLocation("4294967296"));
    EXPECT_FALSE(ParseLocation("0x100000000"));
}

// Every notice the form can give, in the enum's order.
std::vector<Notice> AllNotices() {
    std::vector<Notice> notices;
    for (int value = 0; value <= static_cast<int>(Notice::EscapedError); ++value)
        notices.push_back(static_cast<Notice>(value));
    return notices;
}

// A jig rejects a board by the exit code: what it means must follow what
// happened to the board.
TEST(NoticeOutcomeTest, ExitCodesFollowWhatHappenedToTheBoard) {
    struct Case {
        Notice notice;
        std::string code;
        int exitCode;
    };
    // Before programming: each kind of refusal has its own exit.
    const std::vector<Case> before = {
        {Notice::NotExactlyOneDevice, "E_NOT_ONE_DEVICE", kExitDevice},
        {Notice::DeviceChanged, "E_DEVICE_CHANGED", kExitDevice},
        {Notice::SettingsBusy, "E_SETTINGS_LOCKED", kExitBusy},
        {Notice::SettingsLockFailed, "E_SETTINGS_LOCK", kExitSetup},
        {Notice::SettingsVanished, "E_SETTINGS_LOST", kExitSetup},
        {Notice::SerialKeyLost, "E_SETTINGS_LOST", kExitSetup},
        {Notice::DatabaseSectionLost, "E_SETTINGS_LOST", kExitSetup},
        {Notice::BoardInSeries, "E_BOARD_HAS_SERIAL", kExitRefused},
        {Notice::LowerSerial, "E_LOWER_SERIAL", kExitRefused},
        {Notice::LogSpaceFailed, "E_LOG_SPACE", kExitRefused},
        {Notice::NoCounter, "E_NO_COUNTER", kExitRefused},
        // The database: out of reach stops the line's clicks (9); a
        // reservation it refused, or a spool that cannot be opened, is a
        // refusal like any other (4); a stuck spool hides a record (6).
        {Notice::DatabaseUnreachable, "E_DATABASE_UNREACHABLE", kExitDatabase},
        {Notice::DatabaseRejected, "E_DATABASE_REJECTED", kExitRefused},
        {Notice::SpoolOpenFailed, "E_SPOOL_OPEN", kExitRefused},
        {Notice::SpoolStuck, "E_SPOOL_STUCK", kExitUnrecorded},
        {Notice::ProgrammingFailed, "E_PROGRAMMING_FAILED", kExitFailed},
        {Notice::Programmed, "I_PROGRAMMED", kExitDone},
    };
    for (const Case& c : before) {
        const NoticeOutcome outcome = OutcomeOfNotice(c.notice, false, false);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.code;
    }
    // After programming, no notice reads as refused, failed or busy: the
    // board is programmed, and only its record can be missing.
    for (const Notice notice : AllNotices()) {
        const int exitCode = OutcomeOfNotice(notice, true, false).exitCode;
        EXPECT_TRUE(exitCode == kExitDone || exitCode == kExitUnrecorded)
            << OutcomeOfNotice(notice, false, false).code << " gives " << exitCode;
    }
    EXPECT_EQ(OutcomeOfNotice(Notice::LogWriteFailed, true, false).exitCode, kExitUnrecorded);
    // Where the window goes on after a box at start-up, so does the jig.
    EXPECT_EQ(OutcomeOfNotice(Notice::WrongPrefix, false, true).code, "W_WRONG_PREFIX");
    EXPECT_EQ(OutcomeOfNotice(Notice::WrongPrefix, false, true).exitCode, kExitDone);
    EXPECT_EQ(OutcomeOfNotice(Notice::WrongPrefix, false, false).exitCode, kExitRefused);
}

TEST(NoticeOutcomeTest, EveryNoticeHasACodeOfItsOwnAndAText) {
    // One event said with different reasons keeps the one code a jig reads.
    const std::map<Notice, Notice> sameEvent = {
        {Notice::SerialKeyLost, Notice::SettingsVanished},
        {Notice::DatabaseSectionLost, Notice::SettingsVanished},
        {Notice::RecordPendingSettingsBusy, Notice::RecordPending},
    };
    std::set<std::string> codes;
    for (const Notice notice : AllNotices()) {
        const std::string code = OutcomeOfNotice(notice, false, false).code;
        if (const auto same = sameEvent.find(notice); same != sameEvent.end()) {
            EXPECT_EQ(code, OutcomeOfNotice(same->second, false, false).code);
        } else {
            EXPECT_TRUE(codes.insert(code).second) << code << " names two notices";
        }
        EXPECT_NE(code, "E_OTHER");
        EXPECT_FALSE(TextOf({notice, {"a", "b", "c"}}).empty()) << code;
    }
}

// The station's boxes, with the form's way in open to the test.
class OpenStationBoxes : public StationBoxes {
public:
    using StationBoxes::ShowBox;
    using StationBoxes::StationBoxes;
};

// Rewording a text in the table must not move a jig's exit code: the same
// notice with another wording gives the same code and exit.
TEST(NoticeOutcomeTest, ARewordedTextKeepsItsCodeAndExit) {
    for (const Notice notice : AllNotices()) {
        std::ostringstream asWorded;
        std::ostringstream reworded;
        std::ostringstream unused;
        EventLines wordedLines(true, asWorded, unused);
        EventLines rewordedLines(true, reworded, unused);
        OpenStationBoxes worded(
            wordedLines, [] { return false; }, [] { return nlohmann::ordered_json::object(); });
        OpenStationBoxes changed(
            rewordedLines, [] { return false; }, [] { return nlohmann::ordered_json::object(); });
        worded.EndStartUp();
        changed.EndStartUp();
        const Message message{notice, {"x"}};
        worded.ShowBox({notice, KindOf(notice), TitleOf(message), TextOf(message), message.arguments});
        changed.ShowBox({notice, KindOf(notice), TitleOf(message), "Úplně jiné znění.", message.arguments});
        const auto before = nlohmann::json::parse(asWorded.str());
        const auto after = nlohmann::json::parse(reworded.str());
        EXPECT_EQ(after["code"], before["code"]);
        EXPECT_EQ(after["exit"], before["exit"]);
        EXPECT_EQ(changed.WorstExit(), worded.WorstExit());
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

TEST(WindowProgramPathTest, TheWindowsProgramBesideTheStation) {
    EXPECT_EQ(WindowProgramPath("/usr/bin/kalvane-station", "/"), "/usr/bin/kalvane");
    EXPECT_EQ(WindowProgramPath("C:\\Line 1\\kalvane-station.exe", "\\/:"), "C:\\Line 1\\kalvane.exe");
    EXPECT_EQ(WindowProgramPath("kalvane-station", "/"), "kalvane");
}

}  // namespace

}  // namespace kalvane
