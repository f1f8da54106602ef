// The line's figures as the report writes them: a JSON document (--json),
// a text for a person (the default), and CSV tables for a spreadsheet
// (--csv). Every time is shown in local time with its zone; the JSON also
// gives it in seconds since 1970. Texts are UTF-8.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "rules/line_figures.h"

namespace kalvane {

// What the report says where only logs were read: they record no failures.
inline constexpr char kNoFailuresInLogs[] =
    "Failures are not known: a production log holds only programmed boards (the database records failures).";

nlohmann::ordered_json ReportJson(const LineFigures& figures);
void WriteReportText(const LineFigures& figures, std::ostream& out);
void WriteReportCsv(const LineFigures& figures, std::ostream& out);

// Local time with the zone, as every output shows it.
std::string ShownTime(std::int64_t at);

}  // namespace kalvane
