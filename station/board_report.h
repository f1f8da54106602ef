// What one board's programming came to, read from the event lines its
// worker (`kalvane-station program --location LOC --json`) wrote: the exit
// codes and machine codes of the one-board path, never its texts.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kalvane {

// bugprone-exception-escape reads a throw into nlohmann::json's own
// noexcept move and destructor, which this struct's implicit members call.
struct BoardReport {  // NOLINT(bugprone-exception-escape)
    enum class Result {
        Done,     // programmed and recorded
        Skipped,  // already carries a serial of the series: left alone
        Failed,   // anything else; `serial` is set when one was used up
        Again,    // nothing done (settings held by another station, board not found): try again
    } result = Result::Failed;
    int exitCode = 0;    // the worker's, as `program` documents it
    std::string notice;  // the code of the event that decided: I_PROGRAMMED, E_...
    std::string reason;  // skipped: "already-programmed"
    // Null unless the worker's events gave them.
    nlohmann::ordered_json serial;
    nlohmann::ordered_json chipId;
    nlohmann::ordered_json userArea;
    nlohmann::ordered_json status;  // the failing call's status name, if one failed
};

// The report of a worker that wrote `lines` (one JSON object each; a line
// that does not parse is ignored) and ended with `exitStatus`, or by
// `signal`. A worker without its RESULT line: stopped by a signal it holds
// while it records (INT, TERM, HUP) it ended before its click and did
// nothing (refused); ended otherwise (killed, crashed) nobody knows what its
// board holds: unrecorded, and the line must stop.
BoardReport ReportOfWorker(const std::vector<std::string>& lines, int exitStatus, std::optional<int> signal);

// The worse of two exit codes of `program`: unrecorded, failed, the line's
// set-up (schema, database, setup, usage), a differing or missing board,
// busy, refused, done, from the worst.
int WorseExit(int first, int second);

}  // namespace kalvane
