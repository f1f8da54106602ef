#include "rules/serial_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kalvane {

namespace {

TEST(FormFullSerial, FillsTheCounterAndCutsToEightBytes) {
    struct Case {
        std::string prefix;
        std::string counter;
        bool tooLong;
        std::string serial;
    };
    const Case cases[] = {
        {"J2", "42", false, "J2000042"},     {"", "42", false, "00000042"},
        {"J2", "1234567", true, "J2123456"}, {"ABCDEFGH", "", false, "ABCDEFGH"},
        {"ABCDEFGH", "1", true, "ABCDEFGH"}, {"ABCDEFGHIJ", "5", true, "ABCDEFGH"},
        {"J2", "000043", false, "J2000043"}, {"J2", "", false, "J2000000"},
        {"J2", " 42", false, "J2000 42"},  // neither trimmed nor checked for digits
        {"J2", "1000000", true, "J2100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("prefix \"" + c.prefix + "\", counter \"" + c.counter + "\"");
        const FullSerial serial = FormFullSerial(c.prefix, c.counter);
        EXPECT_EQ(serial.text, c.serial);
        EXPECT_EQ(serial.tooLong, c.tooLong);
    }
}

TEST(CounterTextOf, GivesTheBytesAfterAnExactPrefix) {
    struct Case {
        std::string prefix;
        std::string serial;
        std::optional<std::string> counter;
    };
    const Case cases[] = {
        {"J2", "J2000043", "000043"},
        {"J2", "J2", ""},
        {"J2", "j2000043", std::nullopt},
        {"J2", "", std::nullopt},
        {"J2", "J", std::nullopt},
        {"J2", "XJ2000043", std::nullopt},
        {"ABCDEFGHIJ", "", std::nullopt},
        {"ABCDEFGHIJ", "ABCDEFGH", std::nullopt},
        {"", "J2000043", "J2000043"},
        {"", "", ""},
        {"\x8A",
         "\x8A"
         "001",
         "001"},  // code page 1250 bytes compare as bytes
        {"\x8A",
         "\x9A"
         "001",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("prefix \"" + c.prefix + "\", serial \"" + c.serial + "\"");
        EXPECT_EQ(CounterTextOf(c.prefix, c.serial), c.counter);
    }
}

TEST(NextSerialText, AdvancesTheCounterOrGivesBackTheUnreadableRest) {
    struct Case {
        std::string prefix;
        std::string serial;
        std::string next;
    };
    const Case cases[] = {
        {"J2", "J2000042", "J2000043"},
        {"J2", "J2999999", "J21000000"},  // nine bytes, not cut
        {"J2", "J2  1234", "J2001235"},   // leading blanks are read
        {"J2", "J2$00010", "J2000017"},   // hexadecimal
        {"J2", "J20000x1", "0000x1"},     // unreadable, prefix lost
        {"J2", "J2 12 34", " 12 34"},     // unreadable
        {"", "-0000005", "000000-4"},     // zeros before the minus sign
        {"ABCDEFGHIJ", "ABCDEFGH", ""},   // unreadable
        {"J2", "XY000042", "J2000043"},   // the first bytes are not checked
        {"J2", "J2", ""},
        {"", "", ""},
        {"ABCDEFGH", "ABCDEFGH7", "ABCDEFGH8"},
        {"J2", "J2-1", "J2000000"},
        {"", "2147483647", "2147483648"},  // longer than a full serial: no wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("prefix \"" + c.prefix + "\", serial \"" + c.serial + "\"");
        EXPECT_EQ(NextSerialText(c.prefix, c.serial), c.next);
    }
}

// One programming: the device gets the full serial, the edit box takes the
// counter of the next one, and the stored counter is formed again from it.
struct Advance {
    std::string programmed;
    std::optional<std::string> nextCounter;
};

Advance AdvanceCounter(const std::string& prefix, const std::string& counter) {
    const std::string programmed = FormFullSerial(prefix, counter).text;
    return {programmed, CounterTextOf(prefix, NextSerialText(prefix, programmed))};
}

TEST(SerialCounter, AdvancesThroughFormNextAndSplit) {
    const Advance regular = AdvanceCounter("J2", "000042");
    EXPECT_EQ(regular.programmed, "J2000042");
    EXPECT_EQ(regular.nextCounter, "000043");

    // After the largest counter the next one no longer fits and is cut when
    // it is formed again.
    const Advance last = AdvanceCounter("J2", "999999");
    ASSERT_EQ(last.nextCounter, "1000000");
    const FullSerial stored = FormFullSerial("J2", *last.nextCounter);
    EXPECT_TRUE(stored.tooLong);
    EXPECT_EQ(stored.text, "J2100000");

    // An unreadable counter loses its prefix, so splitting the next serial
    // fails and the caller keeps the counter it had.
    const Advance unreadable = AdvanceCounter("J2", "000x1");
    EXPECT_EQ(unreadable.programmed, "J20000x1");
    EXPECT_EQ(unreadable.nextCounter, std::nullopt);
}

TEST(SerialIsBelow, ComparesCountersOfTheSamePrefixOnly) {
    struct Case {
        std::string prefix, serial, reference;
        bool below;
    };
    const std::vector<Case> cases = {
        {"J2", "J2000041", "J2000042", true},  {"J2", "J2000042", "J2000042", false},
        {"J2", "J2000043", "J2000042", false}, {"J2", "J2999999", "J21000000", true},
        {"J2", "J2000099", "J2000100", true},  {"J2", "XY000001", "J2000042", false},
        {"J2", "J2000001", "", false},         {"J2", "J20000x1", "J2000042", false},
        {"", "00000041", "00000042", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialIsBelow(c.prefix, c.serial, c.reference), c.below) << c.serial << " " << c.reference;
}

TEST(GivesNoCounter, EmptyForeignOrBarePrefix) {
    EXPECT_TRUE(GivesNoCounter("J2", ""));
    EXPECT_TRUE(GivesNoCounter("J2", "J2"));
    EXPECT_TRUE(GivesNoCounter("J2", "XY000001"));
    EXPECT_TRUE(GivesNoCounter("J2", "j2000001"));
    EXPECT_FALSE(GivesNoCounter("J2", "J2000001"));
    EXPECT_FALSE(GivesNoCounter("", "00000001"));
}

}  // namespace

}  // namespace kalvane
