// The report as one self-contained HTML page: it opens offline (Chart.js,
// from Debian's libjs-chart.js, is inlined at build time and nothing is
// fetched), prints on A4, and holds every figure as a table that reads
// without the charts. Serials that appear twice stand first, as an alarm.
#pragma once

#include <string>

#include "rules/line_figures.h"

namespace kalvane {

// The page, UTF-8.
std::string ReportHtml(const LineFigures& figures);

// Chart.js's own file, as the build found it (chart_js.cpp, generated).
extern const char* const kChartJs;

}  // namespace kalvane
