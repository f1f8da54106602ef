/*
 * Fixes the exact text of a production log line, which is built in steps. The chip ID text brings
 * its own leading TAB, so the line is a plain joining of serial number, TAB, date-time and chip
 * ID, and an empty chip ID leaves no trace. The date-time text depends on the process-wide time
 * zone and locale, so its tests run in a fixture that sets both first.
 */
#include "rules/production_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace kalvane {

namespace {

TEST(ChipIdText, IsATabAndEightUpperCaseHexDigits) {
    // Zeros pad the ID to eight digits, the width that reading a line back insists on.
    EXPECT_EQ(ChipIdText(0), "\t00000000");
    EXPECT_EQ(ChipIdText(0xABCDEF), "\t00ABCDEF");
    EXPECT_EQ(ChipIdText(0xFFFFFFFF), "\tFFFFFFFF");
}

TEST(LogLine, JoinsSerialDateTimeAndChipIdAndEndsInCrLf) {
    EXPECT_EQ(LogLine("J2000042", "03/05/24 12:00:00", ""), "J2000042\t03/05/24 12:00:00\r\n");
    EXPECT_EQ(LogLine("J2000042", "03/05/24", ChipIdText(0x1A2B3C4D)), "J2000042\t03/05/24\t1A2B3C4D\r\n");
    // Without serial numbers the line begins with the TAB.
    EXPECT_EQ(LogLine("", "03/05/24", ""), "\t03/05/24\r\n");
    // Code page 1250 bytes pass unchanged.
    EXPECT_EQ(LogLine("\x8A"
                      "1",
                      "5. b\xF8"
                      "ezna",
                      ""),
              "\x8A"
              "1\t5. b\xF8"
              "ezna\r\n");
}

// Local time is UTC and the C conventions apply, so that dates read
// "mm/dd/yy" and times "HH:MM:SS".
class LogDateTimeTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because setenv may invalidate the pointer from getenv. The flag
        // keeps an unset TZ apart from an empty one, which the C library may treat differently.
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz, hadTz_ = true;
        setenv("TZ", "UTC", 1);
        tzset();
        std::setlocale(LC_ALL, "C");
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Milliseconds add to the second even when it is negative: -1 and 400 give 600 ms before 1970.
    static std::chrono::system_clock::time_point At(std::int64_t secondsSinceEpoch, int milliseconds) {
        return std::chrono::system_clock::time_point(std::chrono::seconds(secondsSinceEpoch) +
                                                     std::chrono::milliseconds(milliseconds));
    }

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

constexpr std::int64_t kMarch5th2024 = 1709596800;  // 2024-03-05 00:00:00 UTC

TEST_F(LogDateTimeTextTest, LeavesTheTimeOutOnlyInTheFirstSecondOfTheDay) {
    struct Case {
        std::int64_t seconds;
        int milliseconds;
        std::string text;
    };
    // The time must be rounded down. Rounding -600 ms toward zero would give midnight of 01/01/70
    // and so a text without a time.
    const Case cases[] = {
        {kMarch5th2024, 0, "03/05/24"},
        {kMarch5th2024, 400, "03/05/24"},
        {kMarch5th2024, 999, "03/05/24"},
        {kMarch5th2024 + 1, 0, "03/05/24 00:00:01"},
        {kMarch5th2024 + 60, 0, "03/05/24 00:01:00"},
        {kMarch5th2024 + std::int64_t{12} * 3600, 0, "03/05/24 12:00:00"},
        {kMarch5th2024 - 1, 999, "03/04/24 23:59:59"},
        // Before 1970 the fraction still goes to the earlier second.
        {-1, 400, "12/31/69 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s + " + std::to_string(c.milliseconds) + " ms");
        EXPECT_EQ(LogDateTimeText(At(c.seconds, c.milliseconds)), c.text);
    }
}

TEST_F(LogDateTimeTextTest, ComposesABrokenDownTime) {
    std::tm local{};
    // Year 124 is 2024 and month 11 is December.
    local.tm_year = 124;
    local.tm_mon = 11;
    local.tm_mday = 31;
    EXPECT_EQ(LogDateTimeText(local), "12/31/24");
    local.tm_sec = 5;
    EXPECT_EQ(LogDateTimeText(local), "12/31/24 00:00:05");
}

}  // namespace

}  // namespace kalvane
