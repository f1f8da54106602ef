// The slot map of a gang fixture: its lines, comments and faults.
#include "rules/slot_map.h"

#include <gtest/gtest.h>

namespace kalvane {
namespace {

// A # line and an empty line are skipped, and ; starts a comment after an entry. Blanks around the
// name and the location are dropped, as is the carriage return of a Windows line end.
TEST(SlotMap, ReadsSlotsWithCommentsBlanksAndBothNumberForms) {
    const SlotMapReading reading = ParseSlotMap(
        "# bed of four\n"
        "A1=0x1121\n"
        "  A2 = 0x1122 ; second position\r\n"
        "\n"
        "B.1_x-2=4400\n");
    ASSERT_EQ(reading.error, "");
    // Stops here on a wrong count, as the lines below index the slots.
    ASSERT_EQ(reading.slots.size(), 3u);
    EXPECT_EQ(reading.slots[0].name, "A1");
    EXPECT_EQ(reading.slots[0].location, 0x1121u);
    EXPECT_EQ(reading.slots[1].name, "A2");
    EXPECT_EQ(reading.slots[1].location, 0x1122u);
    EXPECT_EQ(reading.slots[2].name, "B.1_x-2");
    EXPECT_EQ(reading.slots[2].location, 4400u);
    EXPECT_EQ(SlotAt(reading.slots, 0x1122), "A2");
    EXPECT_EQ(SlotAt(reading.slots, 0x1123), std::nullopt);
    EXPECT_TRUE(ParseSlotMap("# nothing\n\n").slots.empty());
}

// One fault empties the whole result, even when earlier lines were good. Duplicates are found by
// value, not by text: A1=0x10 and A2=16 name the same location. The 33-character name is refused
// for its length alone, and 0x100000000 is one more than 32 bits can hold.
TEST(SlotMap, RefusesTheFirstFaultWithItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"A1 0x1121\n", "line 1: expected NAME=LOCATION"},
        {"A1=0x1121\n=0x1122\n", "line 2: malformed slot name \"\""},
        {"A 1=0x1121\n", "line 1: malformed slot name \"A 1\""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456=1\n",
         "line 1: malformed slot name \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456\""},
        {"A1=\n", "line 1: malformed location \"\""},
        {"A1=0x\n", "line 1: malformed location \"0x\""},
        {"A1=-5\n", "line 1: malformed location \"-5\""},
        {"A1=0x100000000\n", "line 1: malformed location \"0x100000000\""},
        {"A1=12ab\n", "line 1: malformed location \"12ab\""},
        {"A1=1\nA1=2\n", "line 2: slot A1 given twice"},
        {"A1=0x10\nA2=16\n", "line 2: location 0x10 given twice"},
    };
    for (const auto& test : cases) {
        const SlotMapReading reading = ParseSlotMap(test.text);
        EXPECT_EQ(reading.error, test.error) << test.text;
        EXPECT_TRUE(reading.slots.empty()) << test.text;
    }
}

}  // namespace
}  // namespace kalvane
