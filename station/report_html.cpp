/*
 * Builds the whole report page in one string, from top to bottom, by passing it through a row of
 * functions that each append a section. Text from the figures is escaped on its way in, and code
 * page 1250 text is converted to UTF-8 as well. The tables are written straight from the figures,
 * while the charts are drawn in the browser from the JSON of ReportJson. A canvas is written only
 * where there are rows to draw, and the drawing script skips a canvas it doesn't find.
 */
#include "station/report_html.h"

#include <cstdio>
#include <map>
#include <set>

#include "platform/code_page.h"
#include "station/report_output.h"

namespace kalvane {

namespace {

using Json = nlohmann::ordered_json;

// One pass over the input, so the "&" of an entity just written is not escaped again: A<B&C gives
// A&lt;B&amp;C. Bytes of multi-byte UTF-8 characters are all above 127 and pass unchanged. The
// apostrophe is kept, so the result fits element text and double-quoted attributes, not
// single-quoted ones.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// A code page 1250 text for the page.
std::string Shown(const std::string& text) {
    // For code page 1250 input only. Text that is UTF-8 already goes to Escaped directly, since a
    // second conversion would garble its non-ASCII characters.
    return Escaped(platform::Cp1250ToUtf8(text));
}

// JSON that may stand inside <script>: no "<" that could close it.
std::string ScriptJson(const Json& value) {
    // Compact output with non-ASCII characters kept as UTF-8. The `replace` handler puts U+FFFD in
    // place of invalid UTF-8, where the default handler would throw and lose the page.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string safe;
    for (const char c : text) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return safe;
}

// The charts fill their parent element, so .chart must be positioned and have a height of its own.
// Its 180mm fits the printed page: A4 is 210mm wide and the two 12mm margins leave 186mm.
constexpr char kStyle[] = R"css(
body { font-family: "Liberation Sans", Arial, sans-serif; margin: 16px; color: #111; }
h1 { font-size: 20px; margin: 0 0 4px 0; }
h2 { font-size: 16px; margin: 18px 0 6px 0; }
.span { color: #444; margin-bottom: 10px; }
.alarm { border: 3px solid #b00000; background: #ffe5e5; color: #700000; padding: 8px 12px; margin: 10px 0; }
.alarm h2 { margin-top: 0; color: #b00000; }
.note { color: #444; font-style: italic; }
table { border-collapse: collapse; margin: 4px 0 10px 0; font-size: 13px; }
th, td { border: 1px solid #999; padding: 2px 8px; text-align: left; }
td.n { text-align: right; }
.chart { position: relative; width: 100%; max-width: 180mm; height: 70mm; }
@page { size: A4; margin: 12mm; }
@media print {
  body { margin: 0; }
  .chart { width: 180mm; }
  table, .alarm, .chart { page-break-inside: avoid; }
}
)css";

// Needs Chart.js and the global `report` to be there first, and reads ReportJson's keys by name,
// so a key renamed there must be renamed here. Hours and stations are taken in the order they
// first appear. Each station becomes one dataset with a value for every hour, 0 where it has no
// row, because Chart.js matches values to labels by position. Colours repeat after the eighth
// station. The beforeprint handler resizes the charts to the width the print style gives them.
constexpr char kDrawCharts[] = R"js(
(function () {
  var palette = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f"];
  var hours = [], stations = [];
  report.output_per_hour.forEach(function (row) {
    if (hours.indexOf(row.hour) < 0) hours.push(row.hour);
    if (stations.indexOf(row.station) < 0) stations.push(row.station);
  });
  var datasets = stations.map(function (station, index) {
    return {
      label: station,
      backgroundColor: palette[index % palette.length],
      data: hours.map(function (hour) {
        var found = report.output_per_hour.filter(function (row) { return row.hour === hour && row.station === station; });
        return found.length ? found[0].programmed : 0;
      })
    };
  });
  var common = { animation: false, responsive: true, maintainAspectRatio: false };
  var output = document.getElementById("chart-output");
  if (output) {
    new Chart(output, { type: "bar", data: { labels: hours, datasets: datasets },
      options: Object.assign({ scales: { x: { stacked: true }, y: { stacked: true, beginAtZero: true, ticks: { precision: 0 } } } }, common) });
  }
  var failures = document.getElementById("chart-failures");
  if (failures && report.failures) {
    new Chart(failures, { type: "bar",
      data: { labels: report.failures.map(function (row) { return row.station; }),
              datasets: [{ label: "failed", backgroundColor: "#d62728",
                           data: report.failures.map(function (row) { return row.failed; }) },
                         { label: "attempted", backgroundColor: "#7f7f7f",
                           data: report.failures.map(function (row) { return row.attempted; }) }] },
      options: Object.assign({ scales: { y: { beginAtZero: true, ticks: { precision: 0 } } } }, common) });
  }
  window.addEventListener("beforeprint", function () {
    Object.values(Chart.instances).forEach(function (chart) { chart.resize(); });
  });
})();
)js";

// A whole of 0 has no rate and gives "-" instead of a division by zero; 3 of 40 gives "7.5 %".
// report_output.cpp has its own copy for the text and CSV forms, so a change of format belongs in
// both.
std::string Percent(std::int64_t part, std::int64_t whole) {
    if (whole == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// The heading counts serials, the table has a row for each sighting: one serial seen twice and
// another seen three times give "2 serial(s)" above five rows. Without duplicates nothing is
// written, not even the box.
void AddAlarm(const LineFigures& figures, std::string& page) {
    if (figures.duplicates.empty()) return;
    page += "<div class=\"alarm\" id=\"duplicate-alarm\"><h2>Alarm: " +
            std::to_string(figures.duplicates.size()) +
            " serial(s) appear more than once</h2>\n<table><tr><th>Serial</th><th>Where</th><th>When</th>"
            "<th>Chip ID</th></tr>\n";
    for (const DuplicateSerial& duplicate : figures.duplicates)
        for (const Sighting& sighting : duplicate.sightings)
            page += "<tr><td>" + Shown(duplicate.serial) + "</td><td>" + Shown(sighting.source) +
                    "</td><td>" + Escaped(ShownTime(sighting.at)) + "</td><td>" + Escaped(sighting.chipId) +
                    "</td></tr>\n";
    page += "</table></div>\n";
}

void AddOutput(const LineFigures& figures, std::string& page) {
    page += "<h2>Boards programmed per hour</h2>\n";
    if (figures.perHour.empty()) {
        page += "<p class=\"note\">No board was programmed in this span.</p>\n";
        return;
    }
    page +=
        "<div class=\"chart\"><canvas id=\"chart-output\" role=\"img\" "
        "aria-label=\"Boards programmed per hour and station\"></canvas></div>\n";
    // The set fixes one column order, shared by the heading and every row. The outer map is keyed
    // by the hour's start in seconds, so rows come out in time order, and entries for the same
    // hour and station are added together.
    std::set<std::string> stations;
    std::map<std::int64_t, std::map<std::string, std::int64_t>> table;
    for (const HourOutput& hour : figures.perHour) {
        stations.insert(hour.station);
        table[hour.hourStart][hour.station] += hour.programmed;
    }
    page += "<table id=\"table-output\"><tr><th>Hour</th>";
    for (const std::string& station : stations) page += "<th>" + Shown(station) + "</th>";
    page += "<th>All</th></tr>\n";
    for (const auto& [hour, counts] : table) {
        std::int64_t all = 0;
        page += "<tr><td>" + Escaped(ShownTime(hour)) + "</td>";
        // Goes through all stations rather than this hour's own counts, so that a station without
        // output still gets its cell and later columns don't shift. With stations A and B, an hour
        // where only A made 4 boards reads 4, 0 and 4 in all.
        for (const std::string& station : stations) {
            const auto found = counts.find(station);
            const std::int64_t count = found == counts.end() ? 0 : found->second;
            all += count;
            page += "<td class=\"n\">" + std::to_string(count) + "</td>";
        }
        page += "<td class=\"n\">" + std::to_string(all) + "</td></tr>\n";
    }
    page += "</table>\n";
}

void AddFailures(const LineFigures& figures, std::string& page) {
    page += "<h2>Failures per station</h2>\n";
    // Unknown is kept apart from none: without a source that records failures the section is a
    // note, while known figures with no rows give an empty table.
    if (!figures.failuresKnown) {
        page += "<p class=\"note\">" + Escaped(kNoFailuresInLogs) + "</p>\n";
        return;
    }
    if (!figures.failures.empty())
        page +=
            "<div class=\"chart\"><canvas id=\"chart-failures\" role=\"img\" "
            "aria-label=\"Failures per station\"></canvas></div>\n";
    page +=
        "<table "
        "id=\"table-failures\"><tr><th>Station</th><th>Failed</th><th>Attempted</th><th>Rate</th></tr>\n";
    for (const StationFailures& station : figures.failures)
        page += "<tr><td>" + Shown(station.station) + "</td><td class=\"n\">" +
                std::to_string(station.failed) + "</td><td class=\"n\">" + std::to_string(station.attempted) +
                "</td><td class=\"n\">" + Percent(station.failed, station.attempted) + "</td></tr>\n";
    page +=
        "</table>\n<p class=\"note\">The database records that a programming failed, not the D2XX status "
        "it failed with.</p>\n";
}

// No age is checked here: the rows are listed as given, and the ten minutes stand in the heading
// as plain text, as they do in the text and CSV reports.
void AddOpenReservations(const LineFigures& figures, std::string& page) {
    if (figures.openReservations.empty()) return;
    page +=
        "<h2>Boards to look at: reserved more than 10 minutes ago, never recorded</h2>\n"
        "<table id=\"table-reserved\"><tr><th>Serial</th><th>Station</th><th>Location</th><th>Reserved "
        "at</th>"
        "</tr>\n";
    for (const OpenReservation& row : figures.openReservations)
        page += "<tr><td>" + Shown(row.serial) + "</td><td>" + Shown(row.station) + "</td><td>" +
                Shown(row.location) + "</td><td>" + Escaped(ShownTime(row.reservedAt)) + "</td></tr>\n";
    page += "</table>\n";
}

void AddStanding(const LineFigures& figures, std::string& page) {
    if (figures.waitingInSpool > 0)
        page +=
            "<p><b>Records waiting in the spool: " + std::to_string(figures.waitingInSpool) + "</b></p>\n";
    if (figures.series) {
        const std::optional<double> days = DaysLeft(figures);
        // The dash stays when DaysLeft gives no value; otherwise it is overwritten with one
        // decimal, such as "12.5".
        char daysText[32] = "-";
        if (days) std::snprintf(daysText, sizeof daysText, "%.1f", *days);
        page +=
            "<h2>Series</h2>\n<table id=\"table-series\"><tr><th>Series</th><th>Prefix</th><th>Next "
            "number</th>"
            "<th>Serials left</th><th>Days left at this span's rate</th></tr>\n<tr><td>" +
            Shown(figures.series->name) + "</td><td>" + Shown(figures.series->prefix) +
            "</td><td class=\"n\">" + std::to_string(figures.series->next) + "</td><td class=\"n\">" +
            std::to_string(figures.series->left) + "</td><td class=\"n\">" + daysText +
            "</td></tr>\n</table>\n";
    }
    // Written in every report, so a reader can see what the figures rest on and how many lines
    // were skipped.
    page +=
        "<h2>Sources</h2>\n<table id=\"table-sources\"><tr><th>Source</th><th>Lines or rows</th>"
        "<th>Bad lines skipped</th></tr>\n";
    for (const SourceSummary& source : figures.sources)
        page += "<tr><td>" + Shown(source.name) + "</td><td class=\"n\">" + std::to_string(source.lines) +
                "</td><td class=\"n\">" + std::to_string(source.bad) + "</td></tr>\n";
    page += "</table>\n";
}

}  // namespace

std::string ReportHtml(const LineFigures& figures) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Kalvane line report</title>\n<style>";
    page += kStyle;
    page += "</style>\n</head>\n<body>\n<h1>Kalvane line report</h1>\n<div class=\"span\">From " +
            Escaped(ShownTime(figures.since)) + " until " + Escaped(ShownTime(figures.until)) +
            " &middot; boards programmed: " + std::to_string(TotalProgrammed(figures)) + "</div>\n";
    // Sections appear on the page in the order of these calls; the alarm must stay first to stand
    // above the figures.
    AddAlarm(figures, page);
    AddOutput(figures, page);
    AddFailures(figures, page);
    AddOpenReservations(figures, page);
    AddStanding(figures, page);
    // The order matters: the canvases are already in the body above, Chart.js defines `Chart`, the
    // next script sets `report`, and only then does the drawing code use all three. Chart.js goes
    // in unescaped, because entities are not decoded inside a script element.
    page += "<script>\n";
    page += kChartJs;
    page += "\n</script>\n<script>\nvar report = " + ScriptJson(ReportJson(figures)) + ";\n";
    page += kDrawCharts;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace kalvane
