// What a click asks of a series shared in the factory database, from the
// counter box and the series as the front last read it.
#include "rules/shared_series.h"

#include <gtest/gtest.h>

namespace kalvane {

namespace {

TEST(SharedSeriesTest, OnlyACounterTheOperatorSetAsksForItsNumber) {
    using Kind = SeriesRequest::Kind;
    struct Case {
        const char* counter;
        std::optional<std::string> series;
        Kind kind;
        std::int64_t number;
    };
    const Case cases[] = {
        {"000042", "J2000042", Kind::TakeNext, 0},  // the box as the series stood
        {"42", "J2000042", Kind::TakeNext, 0},      // the same number, as the serial rule fills it
        {"", std::nullopt, Kind::TakeNext, 0},      // not read yet (no server at start), box empty
        {"000050", "J2000042", Kind::MoveTo, 50},   // typed ahead
        {"000041", "J2000042", Kind::MoveTo, 41},   // typed or read back
        {"000041", std::nullopt, Kind::MoveTo, 41},
        {"", "J2000042", Kind::NoNumber, 0},  // emptied: no number to ask for
        {"00 41", "J2000042", Kind::NoNumber, 0},
        {"-41", "J2000042", Kind::NoNumber, 0},
        {"$29", "J2000042", Kind::NoNumber, 0},                  // the integer rule's hex is no serial
        {"1234567890123456789", "J2000042", Kind::NoNumber, 0},  // beyond a bigint's digits
        {"123456789012345678", "J2000042", Kind::MoveTo, 123456789012345678},
    };
    for (const Case& c : cases) {
        const SeriesRequest request = SeriesRequestFor("J2", c.counter, c.series);
        EXPECT_EQ(request.kind, c.kind) << c.counter;
        if (c.kind == Kind::MoveTo) {
            EXPECT_EQ(request.number, c.number) << c.counter;
        }
    }
    EXPECT_EQ(SeriesSerial("J2", 42), "J2000042");
    EXPECT_EQ(SeriesSerial("J2", 123456789), "J2123456789");
}

}  // namespace

}  // namespace kalvane
