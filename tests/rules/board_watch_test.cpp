// The watcher's rules for boards in the slots of a fixture: settling,
// re-enumeration and a board that stays listed after programming, the
// cool-down, unmapped locations, a try again, and a stop.
#include "rules/board_watch.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvane {
namespace {

using Ms = std::chrono::milliseconds;
using Kind = WatchAction::Kind;

// The actions as text, "begin 0x11 removed 0x12 ...", for short checks.
std::string Text(const std::vector<WatchAction>& actions) {
    std::string text;
    for (const WatchAction& action : actions) {
        if (!text.empty()) text += " ";
        text += action.kind == Kind::Begin     ? "begin "
                : action.kind == Kind::Removed ? "removed "
                                               : "unmapped ";
        text += std::to_string(action.location);
    }
    return text;
}

BoardWatch Watch() {
    return BoardWatch(WatchTiming{Ms(1000), Ms(3000)}, [](std::uint32_t location) { return location < 100; });
}

TEST(BoardWatch, ABoardBeginsOnceListedSteadilyForTheSettleTime) {
    BoardWatch watch = Watch();
    EXPECT_EQ(Text(watch.Listed({1}, Ms(0))), "");
    EXPECT_EQ(watch.NextDue(), Ms(1000));
    EXPECT_EQ(Text(watch.Listed({1, 2}, Ms(500))), "");
    EXPECT_EQ(Text(watch.Listed({1, 2}, Ms(1000))), "begin 1");
    EXPECT_EQ(Text(watch.Listed({1, 2}, Ms(1200))), "");
    EXPECT_EQ(Text(watch.Listed({1, 2}, Ms(1500))), "begin 2");
    EXPECT_TRUE(watch.Active());
}

TEST(BoardWatch, ABoardThatLeavesWhileSettlingStartsItsSettleAgain) {
    BoardWatch watch = Watch();
    watch.Listed({1}, Ms(0));
    watch.Listed({}, Ms(900));
    EXPECT_FALSE(watch.Active());
    EXPECT_EQ(Text(watch.Listed({1}, Ms(1000))), "");
    EXPECT_EQ(Text(watch.Listed({1}, Ms(1999))), "");
    EXPECT_EQ(Text(watch.Listed({1}, Ms(2000))), "begin 1");
}

// After programming the board re-enumerates (gone, back), stays listed, or
// flickers: the slot keeps its result until it has been gone a whole
// cool-down; only a board listed after that begins.
TEST(BoardWatch, AProgrammedBoardIsNoNewBoardUntilItHasBeenGoneTheCoolDown) {
    const std::vector<std::vector<std::pair<int, std::vector<std::uint32_t>>>> afterwards = {
        {{2000, {1}}, {5000, {1}}, {9000, {1}}},              // stays listed
        {{2000, {}}, {3500, {1}}, {4900, {1}}, {9000, {1}}},  // re-enumerates within the cool-down
        {{2000, {}}, {3000, {1}}, {3100, {}}, {5000, {1}}, {9000, {1}}},  // flickers
    };
    for (const auto& listings : afterwards) {
        BoardWatch watch = Watch();
        watch.Listed({1}, Ms(0));
        ASSERT_EQ(Text(watch.Listed({1}, Ms(1000))), "begin 1");
        watch.Listed({}, Ms(1500));  // pulled while it is programmed: nothing here
        watch.Finished(1, false, Ms(1900));
        for (const auto& [at, listed] : listings) EXPECT_EQ(Text(watch.Listed(listed, Ms(at))), "") << at;
        EXPECT_FALSE(watch.Active());
    }
    BoardWatch watch = Watch();
    watch.Listed({1}, Ms(0));
    watch.Listed({1}, Ms(1000));
    watch.Finished(1, false, Ms(1900));
    EXPECT_EQ(Text(watch.Listed({}, Ms(2000))), "");
    EXPECT_EQ(watch.NextDue(), Ms(5000));
    EXPECT_EQ(Text(watch.Listed({}, Ms(4999))), "");
    EXPECT_EQ(Text(watch.Listed({}, Ms(5000))), "removed 1");
    EXPECT_EQ(Text(watch.Listed({1}, Ms(5100))), "");
    EXPECT_EQ(Text(watch.Listed({1}, Ms(6100))), "begin 1");
}

TEST(BoardWatch, AnUnmappedLocationIsReportedOnceWhileListedAndNeverBegins) {
    BoardWatch watch = Watch();
    EXPECT_EQ(Text(watch.Listed({200}, Ms(0))), "unmapped 200");
    EXPECT_EQ(Text(watch.Listed({200}, Ms(5000))), "");
    EXPECT_FALSE(watch.Active());
    EXPECT_EQ(Text(watch.Listed({}, Ms(6000))), "");
    EXPECT_EQ(Text(watch.Listed({200}, Ms(7000))), "unmapped 200");
}

TEST(BoardWatch, AFinishAgainSettlesAnewUnlessBeginningHasStopped) {
    BoardWatch watch = Watch();
    watch.Listed({1, 2}, Ms(0));
    EXPECT_EQ(Text(watch.Listed({1, 2}, Ms(1000))), "begin 1 begin 2");
    watch.Finished(1, true, Ms(1500));
    EXPECT_EQ(Text(watch.Listed({1, 2}, Ms(2500))), "begin 1");
    watch.Listed({1, 2, 3}, Ms(2600));
    watch.StopBeginning();
    watch.Finished(2, true, Ms(2700));
    EXPECT_EQ(Text(watch.Listed({1, 2, 3, 4}, Ms(9000))), "");
    EXPECT_TRUE(watch.Active());  // board 1 is still programmed
    watch.Finished(1, false, Ms(9100));
    EXPECT_FALSE(watch.Active());
}

TEST(BoardWatch, NoNewBoardOnceAdmissionStops) {
    BoardWatch watch = Watch();
    watch.Listed({1}, Ms(0));
    watch.StopAdmitting();
    EXPECT_EQ(Text(watch.Listed({1, 2}, Ms(1000))), "begin 1");
    EXPECT_EQ(Text(watch.Listed({1, 2}, Ms(5000))), "");
}

TEST(BoardWatch, ANoughtSettleBeginsAtTheFirstListing) {
    BoardWatch watch(WatchTiming{Ms(0), Ms(0)}, [](std::uint32_t) { return true; });
    EXPECT_EQ(Text(watch.Listed({7}, Ms(0))), "begin 7");
}

}  // namespace
}  // namespace kalvane
