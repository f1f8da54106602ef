// kalvane-station's commands that read the line's record and change nothing:
//
//   kalvane-station report [-I FILE] [--log FILE]... [--since TIME] [--until TIME]
//                          [--html FILE] [--csv FILE] [--json]
//   kalvane-station trace SERIAL [-I FILE] [--log FILE]... [--json]
//
// The sources: the factory database when the settings file (-I) has
// [Database], its log file (LogFile) and every --log. `report` covers
// [--since, --until) in local time, by default the last 24 hours; `trace`
// gives everything known of one serial and of the serials just before and
// after it. Exit codes (exit_codes.h): 0 done (trace: found), 1 usage, 2 a
// settings file, log or output file that cannot be read or written, 9 and
// 10 the database's, 11 (trace) no source knows the serial.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kalvane {

struct ReadingOptions {
    std::string serial;  // trace
    std::optional<std::string> settingsPath;
    std::vector<std::string> logs;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> html;
    std::optional<std::string> csv;
    bool json = false;
};

// The options of `report` (trace false) or `trace` (the arguments after the
// command's name), or nullopt with the reason in `error`.
std::optional<ReadingOptions> ParseReadingOptions(const std::vector<std::string>& arguments, bool trace,
                                                  std::string& error);

int RunReportCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
int RunTraceCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace kalvane
