// The station's own events and the exit codes' names: a jig tells an error
// by its code's E_ and by the exit code, so the two must agree, and no two
// events may share a code.
#include "station/station_notices.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "station/exit_codes.h"
#include "station/notice_outcomes.h"

namespace kalvane {

namespace {

std::vector<StationNotice> AllStationNotices() {
    std::vector<StationNotice> notices;
    for (int value = 0; value <= static_cast<int>(StationNotice::DbSeries); ++value)
        notices.push_back(static_cast<StationNotice>(value));
    return notices;
}

TEST(StationNoticeTest, EachHasACodeOfItsOwnThatAgreesWithItsExit) {
    std::set<std::string> codes;
    for (int value = 0; value <= static_cast<int>(Notice::EscapedError); ++value)
        codes.insert(OutcomeOfNotice(static_cast<Notice>(value), false, false).code);
    for (const StationNotice notice : AllStationNotices()) {
        const StationNoticeOutcome outcome = OutcomeOf(notice);
        const std::string code = outcome.code;
        EXPECT_NE(code, "E_OTHER");
        EXPECT_TRUE(codes.insert(code).second) << code << " names two events";
        const bool error = code.rfind("E_", 0) == 0;
        EXPECT_EQ(error, outcome.exitCode != kExitDone) << code << " exits " << outcome.exitCode;
        const StationEvent event = EventOf(notice, "text");
        EXPECT_EQ(event.code, code);
        EXPECT_EQ(event.exitCode, outcome.exitCode);
    }
}

TEST(StationNoticeTest, EveryExitCodeHasANameOfItsOwn) {
    std::set<std::string> names;
    for (int exitCode = kExitDone; exitCode <= kExitNotFound; ++exitCode)
        EXPECT_TRUE(names.insert(OutcomeName(exitCode)).second) << exitCode;
    EXPECT_STREQ(OutcomeName(kExitDone), "done");
    EXPECT_STREQ(OutcomeName(kExitSchema), "schema");
    EXPECT_STREQ(OutcomeName(kExitNotFound), "not_found");
    // A number outside the station's exit codes is a failure.
    EXPECT_STREQ(OutcomeName(-1), "failed");
    EXPECT_STREQ(OutcomeName(kExitNotFound + 1), "failed");
}

}  // namespace

}  // namespace kalvane
