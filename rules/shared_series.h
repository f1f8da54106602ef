// What a click asks of a series that the factory database keeps for several
// stations ([Database] in the settings file). The series hands out its next
// number to whichever station asks; the counter box of a front only says
// where the series should stand when the operator has set it (typed, or
// taken from a board by "ReadInfo()").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvane {

struct SeriesRequest {
    enum class Kind {
        TakeNext,  // the box shows the series as last read: take the series' next serial
        MoveTo,    // the operator set the box: move the series to `number` first
        NoNumber,  // the box's counter is no plain decimal number: nothing to ask for
    };
    Kind kind = Kind::TakeNext;
    std::int64_t number = 0;  // MoveTo: the number the box names
    bool backward = false;    // MoveTo: below the series' next as last read
};

// `boxSerial` is the full serial the box forms, `seriesSerial` the series'
// next serial as this front last read it (nullopt: not read yet, and then
// an empty or unchanged box takes the next). A box that equals it takes
// the next; any other box moves the series to its counter, which must be
// 1 to 18 decimal digits after `prefix`.
SeriesRequest SeriesRequestFor(const std::string& prefix, const std::string& boxSerial,
                               const std::optional<std::string>& seriesSerial);

// The full serial of the series' number `number` with `prefix`, as the
// database forms it: the prefix, then the number filled with "0" to 8
// bytes in all.
std::string SeriesSerial(const std::string& prefix, std::int64_t number);

}  // namespace kalvane
