// The lines kalvane-station writes: one per event. As text, the machine code
// first, then the fixed text on one line, then key=value fields; errors go
// to stderr, everything else to stdout. With --json, one JSON object per
// line on stdout: "code", "outcome", "exit", "text" and the fields.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace kalvane {

struct StationEvent {
    std::string code;  // E_ errors, W_ warnings, I_ information and results
    int exitCode = 0;  // StationExit this event leads to
    std::string text;  // UTF-8; "\r\n" breaks lines as in a box
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();  // UTF-8 texts, numbers, null
};

class EventLines {
public:
    // `out` and `err` must outlive this object.
    EventLines(bool json, std::ostream& out, std::ostream& err) : json_(json), out_(out), err_(err) {}

    // Writes the event as one line and flushes it, so that a jig reads each
    // line as it happens.
    void Write(const StationEvent& event);

private:
    bool json_;
    std::ostream& out_;
    std::ostream& err_;
};

// The text of one event line in text form (without line end): the code,
// the text with each line break as " ", and the fields that are not null as
// key=value (strings as they stand, numbers in decimal).
std::string TextLine(const StationEvent& event);
// The same event as one JSON object (without line end). Bytes that are not
// UTF-8 become U+FFFD, so that every line parses.
std::string JsonLine(const StationEvent& event);

}  // namespace kalvane
