/*
 * Works out what to ask of a shared number series from the counter in the box and the serial last
 * read. The box is first compared with that serial; only if it differs is its counter parsed as a
 * number to move to. Nothing is sent or stored here.
 */
#include "rules/shared_series.h"

#include "rules/serial_number.h"

namespace kalvane {

namespace {

// A counter as a number: 1 to 18 decimal digits, so that it fits a bigint
// whatever its digits.
std::optional<std::int64_t> CounterNumber(const std::string& counter) {
    // The largest value, eighteen nines, lies below 2^63, so the loop needs no overflow test.
    if (counter.empty() || counter.size() > 18) return std::nullopt;
    std::int64_t number = 0;
    for (const char digit : counter) {
        if (digit < '0' || digit > '9') return std::nullopt;
        number = number * 10 + (digit - '0');
    }
    return number;
}

}  // namespace

SeriesRequest SeriesRequestFor(const std::string& prefix, const std::string& counterText,
                               const std::optional<std::string>& seriesSerial) {
    SeriesRequest request;
    // Filled serials are compared, not counter texts: with prefix "J2" both "42" and "000042"
    // match "J2000042".
    const bool unchanged =
        seriesSerial ? FilledSerial(prefix, counterText) == *seriesSerial : counterText.empty();
    if (unchanged) return request;
    const std::optional<std::int64_t> number = CounterNumber(counterText);
    // Digits only: "-5" and "x1F" end here, though ReadIntegerText would take them. So does an
    // empty box that does not match a known series.
    if (!number) {
        request.kind = SeriesRequest::Kind::NoNumber;
        return request;
    }
    request.kind = SeriesRequest::Kind::MoveTo;
    request.number = *number;
    return request;
}

std::string SeriesSerial(const std::string& prefix, std::int64_t number) {
    return FilledSerial(prefix, std::to_string(number));
}

}  // namespace kalvane
