// kalvane-station report and trace over production logs, as a jig runs
// them. The suite runs with TZ=Europe/Prague and the C locale (ctest's
// environment): the logs span midnight and the end of daylight-saving time
// (2026-10-25 03:00 CEST is 02:00 CET), and their dates read "mm/dd/yy".
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "rules/log_entry.h"
#include "station/log_scan.h"
#include "tests/station/station_process.h"
#include "tests/support/temp_dir.h"

namespace kalvane {

namespace {

using Json = nlohmann::json;

class ReportCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::WriteFile(folder_.File("line1.log"),
                                "J2000001\t10/24/26 23:30:00\r\n"
                                "J2000002\t10/24/26 23:50:00\tAAAAAAAA\r\n"
                                "J2000003\t10/25/26\r\n"  // the first second of the day
                                "J2000004\t10/25/26 00:20:00\r\n"
                                "J20000\r\n"  // cut
                                "J2000005\t10/25/26 01:30:00\r\n"
                                "J2000006\t10/25/26 03:30:00\r\n"  // after the clocks went back
                                    + std::string("J\0002\0\t\0001\0\r\0\n", 11) +     // UTF-16
                                    "J2000099\t" + std::string(70000, '7') + "\r\n" +  // over 64 KiB
                                    "J2000000\t10/23/26 10:00:00\r\n");                // before the span
        test_support::WriteFile(folder_.File("line2.log"),
                                "J2000002\t10/25/26 04:00:00\tBBBBBBBB\r\n"
                                "J2000007\t10/25/26 04:10:00");  // no line end
    }

    std::string Logs() const {
        return " --log " + folder_.File("line1.log") + " --log " + folder_.File("line2.log");
    }

    test_support::TempDir folder_;
};

TEST_F(ReportCliTest, CountsEachHourAndStationSkipsBadLinesAndRaisesTheDuplicate) {
    const StationRun run =
        RunStation("report" + Logs() + " --since 2026-10-24T23:00 --until 2026-10-25T05:00 --json" +
                   " --csv " + folder_.File("r.csv") + " --html " + folder_.File("r.html"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json report = Json::parse(run.out);
    // Six local hours that are seven real ones.
    EXPECT_EQ(report["until_epoch"].get<long long>() - report["since_epoch"].get<long long>(), 7 * 3600);
    EXPECT_EQ(report["since"], "2026-10-24 23:00 CEST");
    EXPECT_EQ(report["programmed"], 8);
    std::vector<std::string> hours;
    for (const Json& hour : report["output_per_hour"])
        hours.push_back(hour["hour"].get<std::string>() + " " + hour["station"].get<std::string>() + " " +
                        std::to_string(hour["programmed"].get<int>()));
    EXPECT_EQ(hours, (std::vector<std::string>{
                         "2026-10-24 23:00 CEST line1.log 2", "2026-10-25 00:00 CEST line1.log 2",
                         "2026-10-25 01:00 CEST line1.log 1", "2026-10-25 03:00 CET line1.log 1",
                         "2026-10-25 04:00 CET line2.log 2"}));
    EXPECT_TRUE(report["failures"].is_null());
    EXPECT_NE(report["failures_note"].get<std::string>().find("only programmed boards"), std::string::npos);
    ASSERT_EQ(report["duplicates"].size(), 1U);
    EXPECT_EQ(report["duplicates"][0]["serial"], "J2000002");
    EXPECT_EQ(report["duplicates"][0]["seen"].size(), 2U);
    EXPECT_EQ(report["sources"][0]["lines"], 10);
    EXPECT_EQ(report["sources"][0]["bad_lines"], 3);
    EXPECT_EQ(report["sources"][1]["bad_lines"], 0);
    const std::string csv = test_support::ReadFile(folder_.File("r.csv"));
    EXPECT_NE(csv.find("2026-10-25 03:00 CET,line1.log,1\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("J2000002,line2.log,2026-10-25 04:00 CET,BBBBBBBB\r\n"), std::string::npos) << csv;
    const std::string html = test_support::ReadFile(folder_.File("r.html"));
    EXPECT_NE(html.find("id=\"duplicate-alarm\""), std::string::npos);
    EXPECT_NE(html.find("Chart.js v"), std::string::npos);  // inlined, never fetched
    EXPECT_EQ(html.find("src=\"http"), std::string::npos);
}

TEST_F(ReportCliTest, TextNamesTheZoneAndSaysFailuresAreNotInLogs) {
    const StationRun run = RunStation("report" + Logs() + " --since 2026-10-25 --until 2026-10-26");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("ALARM: 1 serial(s)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2026-10-25 03:00 CET  line1.log  1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a production log holds only programmed boards"), std::string::npos);
}

TEST_F(ReportCliTest, RefusesWhatItCannotRead) {
    struct Case {
        std::string arguments;
        int exitCode;
        std::string said;
    };
    const Case cases[] = {
        {"report" + Logs() + " --since yesterday", 1, "YYYY-MM-DD, YYYY-MM-DDTHH:MM"},
        {"report" + Logs() + " --since 2026-10-25T05:00 --until 2026-10-25T04:00", 1, "before"},
        {"report --json", 1, "needs -I FILE or --log FILE"},
        {"report --log " + folder_.File("none.log"), 2, "E_LOG_OPEN"},
        {"report" + Logs() + " --html " + folder_.File("no/such/folder.html"), 2, "E_WRITE"},
        {"trace" + Logs(), 1, "trace needs a SERIAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const StationRun run = RunStation(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

TEST_F(ReportCliTest, TraceGivesEveryLineOfTheSerialAndItsNeighbours) {
    const StationRun run = RunStation("trace J2000002" + Logs() + " --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json trace = Json::parse(run.out);
    EXPECT_TRUE(trace["found"].get<bool>());
    EXPECT_TRUE(trace["database"].is_null());  // not a source here
    ASSERT_EQ(trace["log_lines"].size(), 2U);
    EXPECT_EQ(trace["log_lines"][0]["line"], 2);
    EXPECT_EQ(trace["log_lines"][0]["chip_id"], "AAAAAAAA");
    EXPECT_EQ(trace["log_lines"][0]["at"], "2026-10-24 23:50 CEST");
    EXPECT_EQ(trace["log_lines"][1]["chip_id"], "BBBBBBBB");
    ASSERT_EQ(trace["neighbours"].size(), 2U);
    EXPECT_EQ(trace["neighbours"][0]["serial"], "J2000001");
    EXPECT_EQ(trace["neighbours"][0]["relation"], "before");
    EXPECT_EQ(trace["neighbours"][0]["log_lines"].size(), 1U);
    EXPECT_EQ(trace["neighbours"][1]["serial"], "J2000003");
    EXPECT_EQ(trace["logs"][0]["bad_lines"], 3);

    const StationRun missing = RunStation("trace J2000050" + Logs());
    EXPECT_EQ(missing.exitCode, 11);
    EXPECT_NE(missing.out.find("not found"), std::string::npos) << missing.out;
}

// Lines that cross the reader's 256 KiB chunks come whole; the longest line
// passes (with its CR) and two bytes more are skipped, however far it runs.
TEST(ScanLogFile, GivesLinesWholeAcrossChunksAndSkipsOverlongOnes) {
    test_support::TempDir folder;
    std::string bytes;
    std::vector<std::string> written;
    for (int i = 0; bytes.size() < std::size_t{700} * 1024; ++i) {
        written.push_back("J" + std::to_string(1000000 + i) + "\t" +
                          std::string(static_cast<std::size_t>(i % 97), 'x'));
        bytes += written.back() + "\n";
    }
    const std::string longest(kLongestLogLine, 'L');
    bytes += longest + "\r\n" + std::string(kLongestLogLine + 2, 'T') + "\n" +
             std::string(std::size_t{300} * 1024, 'T') + "\nlast";
    test_support::WriteFile(folder.File("a.log"), bytes);
    std::vector<std::string> lines;
    const LogScan scan = ScanLogFile(folder.File("a.log"), [&](std::string_view line, std::int64_t number) {
        EXPECT_EQ(number, static_cast<std::int64_t>(lines.size()) + (lines.size() > written.size() ? 3 : 1));
        lines.emplace_back(line);
    });
    ASSERT_TRUE(scan.opened);
    EXPECT_EQ(scan.tooLong, 2);
    EXPECT_EQ(scan.lines, static_cast<std::int64_t>(written.size()) + 4);
    ASSERT_EQ(lines.size(), written.size() + 2);
    for (std::size_t i = 0; i < written.size(); ++i) ASSERT_EQ(lines[i], written[i]);
    EXPECT_EQ(lines[written.size()], longest + "\r");
    EXPECT_EQ(lines.back(), "last");
    EXPECT_FALSE(ScanLogFile(folder.File("none.log"), [](std::string_view, std::int64_t) {}).opened);
}

}  // namespace

}  // namespace kalvane
