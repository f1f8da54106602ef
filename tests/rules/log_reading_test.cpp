// Reading the production log back: a line's fields, the regional
// date-time form learnt from samples, and the report's ISO times.
#include <gtest/gtest.h>

#include <string>

#include "rules/log_date_time.h"
#include "rules/log_entry.h"
#include "rules/report_span.h"

namespace kalvane {

namespace {

TEST(ParseLogLine, TakesTheLinesTheToolWritesAndRefusesTheRest) {
    struct Case {
        std::string line;
        bool good;
        std::string serial;
        std::string chipId;
    };
    // Literals are split where a hex digit follows a \x escape, which would otherwise take that
    // digit in: \xF8e is one escape. The UTF-16 line contains NUL bytes, so its length of 9 is
    // given; without it the string would end after the J.
    const Case cases[] = {
        {"J2000042\t03/05/24 12:00:00\r", true, "J2000042", ""},
        {"J2000042\t03/05/24\t1A2B3C4D\r", true, "J2000042", "1A2B3C4D"},
        {"\t03/05/24 12:00:00", true, "", ""},  // no serial numbers; no CR at the end
        {"\x8A"
         "1\t5. b\xF8"
         "ezna 2024",
         true,
         "\x8A"
         "1",
         ""},                                                     // code page 1250 bytes
        {"J2000042", false, "", ""},                              // cut before the date
        {"J2000042\t", false, "", ""},                            // cut after the TAB
        {"J2000042\t03/05/24\t1A2B3C", false, "", ""},            // chip ID cut
        {"J2000042\t03/05/24\t1a2b3c4d", false, "", ""},          // not as the tool writes it
        {"J20000420\t03/05/24", false, "", ""},                   // 9-byte serial
        {std::string("J\0002\0\t\0000\0003", 9), false, "", ""},  // UTF-16
        {"J2000042\t03/05\x01/24", false, "", ""},                // control character
        {"J2000042\t03/05/24\t1A2B3C4D\tmore", false, "", ""},    // a fourth field
        {"J2000042\t" + std::string(kLongestLogLine, '1'), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const std::optional<LogEntry> entry = ParseLogLine(c.line);
        // Fatal, because the fields can be looked at only when both sides agree that there is an
        // entry.
        ASSERT_EQ(entry.has_value(), c.good);
        if (!entry) continue;
        EXPECT_EQ(entry->serial, c.serial);
        EXPECT_EQ(entry->chipId, c.chipId);
    }
}

// A key stands for its serial number in comparisons, so it must keep both the order and the exact
// length of the text.
TEST(SerialKey, SortsAsTheTextAndGivesItBack) {
    for (const std::string serial : {"J2000042", "A", "\x8A\xF8", "ZZZZZZZZ"})
        EXPECT_EQ(SerialOfKey(SerialKey(serial)), serial);
    EXPECT_LT(SerialKey("J2000042"), SerialKey("J2000043"));
    // A text sorts before a longer one that begins with it, so the missing bytes must rank below
    // the digit 0.
    EXPECT_LT(SerialKey("J2"), SerialKey("J20"));
    EXPECT_NE(SerialKey("J2000042"), SerialKey("J200004"));
}

TEST(RegionalForm, IsLearntFromTheSettingsOwnTextsAndReadsTheLogInIt) {
    struct Case {
        // Day 22, month 11 and year 33 are different numbers, and so are 1, 2 and 3 in the time,
        // so each number in a sample shows which part stands in its place. The hour 1 or 13 in the
        // afternoon sample tells a 12-hour form from a 24-hour one.
        const char* date;  // the sample date 2033-11-22, AM 01:02:03, PM 13:02:03 in the settings
        const char* am;
        const char* pm;
        const char* field;  // a field written in those settings
        int year, month, day, hour, minute, second;
    };
    // With a marker, 12:30 AM is 0:30, 12:30 PM stays 12:30 and 7 PM is 19. A date without a time
    // is read as midnight, because the log leaves the time out in the first second of a day.
    const Case cases[] = {
        {"11/22/33", "01:02:03", "13:02:03", "10/25/26 03:30:09", 2026, 10, 25, 3, 30, 9},     // C
        {"22.11.2033", "1:02:03", "13:02:03", "25.10.2026 23:05:00", 2026, 10, 25, 23, 5, 0},  // cs_CZ
        {"2033-11-22", "01:02:03", "13:02:03", "2026-10-25", 2026, 10, 25, 0, 0,
         0},  // the first second of a day
        {"11/22/2033", "01:02:03 AM", "01:02:03 PM", "10/25/2026 12:30:00 PM", 2026, 10, 25, 12, 30,
         0},  // en_US
        {"11/22/2033", "01:02:03 AM", "01:02:03 PM", "10/25/2026 12:30:00 AM", 2026, 10, 25, 0, 30, 0},
        {"11/22/2033", "AM 1:02:03", "PM 1:02:03", "10/25/2026 PM 7:00:01", 2026, 10, 25, 19, 0,
         1},  // marker first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::optional<RegionalDateTimeForm> form = LearnRegionalForm(c.date, c.am, c.pm);
        ASSERT_TRUE(form);
        const std::optional<std::tm> local = ReadLogDateTime(c.field, *form);
        ASSERT_TRUE(local);
        // std::tm counts years from 1900 and months from 0.
        EXPECT_EQ(local->tm_year + 1900, c.year);
        EXPECT_EQ(local->tm_mon + 1, c.month);
        EXPECT_EQ(local->tm_mday, c.day);
        EXPECT_EQ(local->tm_hour, c.hour);
        EXPECT_EQ(local->tm_min, c.minute);
        EXPECT_EQ(local->tm_sec, c.second);
    }
    // A month by name cannot be read back.
    EXPECT_FALSE(LearnRegionalForm("22-Nov-33", "01:02:03", "13:02:03"));
    const RegionalDateTimeForm c = *LearnRegionalForm("11/22/33", "01:02:03", "13:02:03");
    // Each text breaks the learnt form once: no seconds, month 13, a four-digit year where the
    // sample had two, hour 24, no date at all, and text after the time.
    for (const char* bad : {"10/25/26 03:30", "13/25/26 03:30:00", "10/25/2026 03:30:00", "10/25/26 24:00:00",
                            "garbled", "10/25/26 03:30:00 1"})
        EXPECT_FALSE(ReadLogDateTime(bad, c)) << bad;
}

// A date alone means midnight. Between date and time either a T or a blank is taken.
TEST(ParseIsoLocalTime, TakesTheDocumentedFormsOnly) {
    const std::optional<std::tm> date = ParseIsoLocalTime("2026-12-18");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->tm_mday, 18);
    EXPECT_EQ(date->tm_hour, 0);
    const std::optional<std::tm> minute = ParseIsoLocalTime("2026-12-18T06:05");
    ASSERT_TRUE(minute);
    EXPECT_EQ(minute->tm_hour, 6);
    EXPECT_EQ(minute->tm_min, 5);
    EXPECT_EQ(ParseIsoLocalTime("2024-02-29 23:59:58")->tm_sec, 58);
    // Hours and minutes need two digits each and must come together. 2026 is no leap year, so its
    // February 29 is refused while that of 2024 is read. A zone suffix is refused because the time
    // is local by definition.
    for (const char* bad : {"", "yesterday", "2026-12-18T06", "2026-12-18T6:00", "2026-02-29", "2026-13-01",
                            "18.12.2026", "2026-12-18T06:00Z", "2026-12-18T06:00+01:00", "2026-12-18T24:00"})
        EXPECT_FALSE(ParseIsoLocalTime(bad)) << bad;
}

}  // namespace

}  // namespace kalvane
