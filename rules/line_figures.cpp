/*
 * Sums a line's hourly output and projects from it how long the series will last.
 */
#include "rules/line_figures.h"

namespace kalvane {

std::int64_t TotalProgrammed(const LineFigures& figures) {
    std::int64_t total = 0;
    for (const HourOutput& hour : figures.perHour) total += hour.programmed;
    return total;
}

std::optional<double> DaysLeft(const LineFigures& figures) {
    const std::int64_t total = TotalProgrammed(figures);
    if (!figures.series || total == 0 || figures.until <= figures.since) return std::nullopt;
    // 50 boards in 43200 seconds are 100 a day, so 250 serials left give 2.5 days.
    const double perDay =
        static_cast<double>(total) * 86400.0 / static_cast<double>(figures.until - figures.since);
    return static_cast<double>(figures.series->left) / perDay;
}

}  // namespace kalvane
