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
        MoveTo,    // the operator set the box: ask for the serial of `number`
        NoNumber,  // the box's counter is no plain decimal number: nothing to ask for
    };
    Kind kind = Kind::TakeNext;
    std::int64_t number = 0;  // MoveTo: the number the box names
};

// `counterText` is the box's counter, `seriesSerial` the series' next
// serial as this front last read it (nullopt: not read yet, and then an
// empty box takes the next). A box that forms it takes the next; any other
// box asks for its counter, which must be 1 to 18 decimal digits.
SeriesRequest SeriesRequestFor(const std::string& prefix, const std::string& counterText,
                               const std::optional<std::string>& seriesSerial);

// The full serial of the series' number `number` with `prefix`, as the
// database forms it: the prefix, then the number filled with "0" to 8
// bytes in all.
std::string SeriesSerial(const std::string& prefix, std::int64_t number);

}  // namespace kalvane
