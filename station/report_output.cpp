/*
 * Turns one set of line figures into three forms: a JSON document, a text for reading and a CSV
 * file of several tables. The three walk the same figures independently and share the helpers for
 * time, encoding and percentages, so a new figure has to be added to each of them. They differ in
 * how they treat what is absent: JSON keeps the key with null or an empty array, the text mostly
 * leaves the part out, and CSV keeps the table's headings. The figures are only read, never
 * changed.
 */
#include "station/report_output.h"

#include <cstdio>

#include "platform/code_page.h"
#include "platform/regional_time.h"
#include "rules/report_span.h"

namespace kalvane {

namespace {

using Json = nlohmann::ordered_json;

std::string Utf8(const std::string& text) {
    return platform::Cp1250ToUtf8(text);
}

// A station with no attempts shows "-" rather than dividing by zero. The casts come before the
// division, which in integers would drop the fraction: 1 of 3 gives "33.3 %".
std::string Percent(std::int64_t part, std::int64_t whole) {
    if (whole == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles each quote
// inside it: 5" rack, left becomes "5"" rack, left". Other text is returned unchanged.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// An empty field still gets its comma, so later columns keep their place. Rows end in CR LF
// whatever the platform, as CSV readers expect, provided the stream doesn't translate line ends
// itself.
void CsvRow(std::ostream& out, std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& field : fields) {
        out << (first ? "" : ",") << CsvField(field);
        first = false;
    }
    out << "\r\n";
}

}  // namespace

// Takes seconds since 1970. The HTML page and the database rows use it too, so one instant reads
// the same everywhere, and a change of format also changes the chart labels.
std::string ShownTime(std::int64_t at) {
    return LocalTimeText(platform::ToLocalTime(static_cast<std::time_t>(at)));
}

// An ordered_json keeps its keys in the order they are added here. The page's chart script reads
// `output_per_hour` and `failures` from this document, so their field names are shared with it.
Json ReportJson(const LineFigures& figures) {
    Json report{{"since", ShownTime(figures.since)},
                {"until", ShownTime(figures.until)},
                {"since_epoch", figures.since},
                {"until_epoch", figures.until},
                {"programmed", TotalProgrammed(figures)}};
    // Starts as an explicit array so that an empty list is written as []; a default-constructed
    // Json would be written as null.
    Json sources = Json::array();
    for (const SourceSummary& source : figures.sources)
        sources.push_back({{"name", Utf8(source.name)}, {"lines", source.lines}, {"bad_lines", source.bad}});
    report["sources"] = sources;
    Json hours = Json::array();
    for (const HourOutput& hour : figures.perHour)
        hours.push_back({{"hour", ShownTime(hour.hourStart)},
                         {"hour_epoch", hour.hourStart},
                         {"station", Utf8(hour.station)},
                         {"programmed", hour.programmed}});
    report["output_per_hour"] = hours;
    // An empty array means that failures are known and there were none. Null means that no source
    // could tell, and only then is `failures_note` added, so a reader must test for null before
    // counting.
    if (figures.failuresKnown) {
        Json failures = Json::array();
        for (const StationFailures& station : figures.failures)
            failures.push_back({{"station", Utf8(station.station)},
                                {"failed", station.failed},
                                {"attempted", station.attempted},
                                {"status", "failed (the database keeps no D2XX status)"}});
        report["failures"] = failures;
    } else {
        report["failures"] = nullptr;
        report["failures_note"] = kNoFailuresInLogs;
    }
    Json duplicates = Json::array();
    // Each serial holds its own list of sightings, where the CSV repeats the serial on every row.
    for (const DuplicateSerial& duplicate : figures.duplicates) {
        Json sightings = Json::array();
        for (const Sighting& sighting : duplicate.sightings)
            sightings.push_back({{"source", Utf8(sighting.source)},
                                 {"at", ShownTime(sighting.at)},
                                 {"at_epoch", sighting.at},
                                 {"chip_id", sighting.chipId}});
        duplicates.push_back({{"serial", Utf8(duplicate.serial)}, {"seen", sightings}});
    }
    report["duplicates"] = duplicates;
    Json open = Json::array();
    for (const OpenReservation& row : figures.openReservations)
        open.push_back({{"serial", Utf8(row.serial)},
                        {"station", Utf8(row.station)},
                        {"location", Utf8(row.location)},
                        {"reserved_at", ShownTime(row.reservedAt)},
                        {"reserved_at_epoch", row.reservedAt}});
    report["open_reservations"] = open;
    if (figures.series) {
        // The number goes in unrounded, unlike the one decimal of the text; null stands for a rate
        // that gives no answer.
        const std::optional<double> days = DaysLeft(figures);
        report["series"] = {{"name", Utf8(figures.series->name)},
                            {"prefix", Utf8(figures.series->prefix)},
                            {"next", figures.series->next},
                            {"left", figures.series->left},
                            {"days_left", days ? Json(*days) : Json(nullptr)}};
    } else {
        report["series"] = nullptr;
    }
    // Present even when it is 0, while the text report mentions the spool only when something
    // waits there.
    report["waiting_in_spool"] = figures.waitingInSpool;
    return report;
}

void WriteReportText(const LineFigures& figures, std::ostream& out) {
    // Comes before the report's own heading, so the alarm is the first thing on the screen.
    if (!figures.duplicates.empty()) {
        out << "ALARM: " << figures.duplicates.size() << " serial(s) appear more than once\n";
        for (const DuplicateSerial& duplicate : figures.duplicates) {
            out << "  " << Utf8(duplicate.serial) << ":";
            // All sightings of a serial stay on its one line, each closed by ";". The word "chip"
            // is left out when the sighting has no chip ID.
            for (const Sighting& sighting : duplicate.sightings)
                out << "  " << Utf8(sighting.source) << " " << ShownTime(sighting.at)
                    << (sighting.chipId.empty() ? "" : " chip " + sighting.chipId) << ";";
            out << "\n";
        }
    }
    out << "Report from " << ShownTime(figures.since) << " until " << ShownTime(figures.until) << "\n";
    for (const SourceSummary& source : figures.sources)
        out << "Source " << Utf8(source.name) << ": " << source.lines << " lines, " << source.bad
            << " bad lines skipped\n";
    out << "Programmed: " << TotalProgrammed(figures) << "\n\nBoards programmed per hour\n";
    for (const HourOutput& hour : figures.perHour)
        out << "  " << ShownTime(hour.hourStart) << "  " << Utf8(hour.station) << "  " << hour.programmed
            << "\n";
    out << "\nFailures\n";
    if (!figures.failuresKnown) out << "  " << kNoFailuresInLogs << "\n";
    for (const StationFailures& station : figures.failures)
        out << "  " << Utf8(station.station) << "  failed " << station.failed << " of " << station.attempted
            << " (" << Percent(station.failed, station.attempted) << ")\n";
    if (!figures.openReservations.empty()) {
        out << "\nBoards to look at: reserved more than 10 minutes ago, never recorded\n";
        // An empty location is shown as "-" so that the label isn't followed by a gap; JSON and
        // CSV leave it empty.
        for (const OpenReservation& row : figures.openReservations)
            out << "  " << Utf8(row.serial) << "  " << Utf8(row.station) << "  location "
                << (row.location.empty() ? "-" : Utf8(row.location)) << "  " << ShownTime(row.reservedAt)
                << "\n";
    }
    if (figures.waitingInSpool > 0)
        out << "\nRecords waiting in the spool: " << figures.waitingInSpool << "\n";
    if (figures.series) {
        out << "\nSeries " << Utf8(figures.series->name) << ": next " << figures.series->next << ", "
            << figures.series->left << " serials left";
        // Without a value the line simply ends after "serials left".
        if (const std::optional<double> days = DaysLeft(figures)) {
            char text[64];
            std::snprintf(text, sizeof text, ", %.1f days at this span's rate", *days);
            out << text;
        }
        out << "\n";
    }
}

// Six tables follow each other in one file, each with a title row and a row of column names, and
// an empty line between tables. The titles and column names are written even when a table has no
// rows, so a reader can find a table by its title.
void WriteReportCsv(const LineFigures& figures, std::ostream& out) {
    CsvRow(out, {"Boards programmed per hour"});
    CsvRow(out, {"hour", "station", "programmed"});
    for (const HourOutput& hour : figures.perHour)
        CsvRow(out, {ShownTime(hour.hourStart), Utf8(hour.station), std::to_string(hour.programmed)});
    out << "\r\n";
    CsvRow(out, {"Failures per station"});
    // This extra row stands between the title and the column names, so the names are not always
    // the second row of this table.
    if (!figures.failuresKnown) CsvRow(out, {kNoFailuresInLogs});
    CsvRow(out, {"station", "failed", "attempted", "rate"});
    for (const StationFailures& station : figures.failures)
        CsvRow(out, {Utf8(station.station), std::to_string(station.failed), std::to_string(station.attempted),
                     Percent(station.failed, station.attempted)});
    out << "\r\n";
    CsvRow(out, {"Serials that appear more than once"});
    CsvRow(out, {"serial", "source", "time", "chip ID"});
    // One row for each sighting, with the serial repeated, so that the rows can be sorted or
    // filtered on their own.
    for (const DuplicateSerial& duplicate : figures.duplicates)
        for (const Sighting& sighting : duplicate.sightings)
            CsvRow(out,
                   {Utf8(duplicate.serial), Utf8(sighting.source), ShownTime(sighting.at), sighting.chipId});
    out << "\r\n";
    CsvRow(out, {"Reserved more than 10 minutes ago"});
    CsvRow(out, {"serial", "station", "location", "reserved at"});
    for (const OpenReservation& row : figures.openReservations)
        CsvRow(out, {Utf8(row.serial), Utf8(row.station), Utf8(row.location), ShownTime(row.reservedAt)});
    out << "\r\n";
    CsvRow(out, {"Series"});
    CsvRow(out, {"series", "prefix", "next", "left", "days left"});
    // to_string gives six decimals, so 12.5 days is written as 12.500000; with no value the field
    // stays empty and the row still has five columns.
    if (figures.series) {
        const std::optional<double> days = DaysLeft(figures);
        CsvRow(out, {Utf8(figures.series->name), Utf8(figures.series->prefix),
                     std::to_string(figures.series->next), std::to_string(figures.series->left),
                     days ? std::to_string(*days) : ""});
    }
    out << "\r\n";
    CsvRow(out, {"Sources"});
    CsvRow(out, {"source", "lines", "bad lines"});
    for (const SourceSummary& source : figures.sources)
        CsvRow(out, {Utf8(source.name), std::to_string(source.lines), std::to_string(source.bad)});
}

}  // namespace kalvane
