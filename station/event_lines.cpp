/*
 * Formats a station event as one line of text or JSON, and EventLines::Write sends it to the right
 * stream and flushes it.
 */
#include "station/event_lines.h"

#include "station/exit_codes.h"

namespace kalvane {

namespace {

std::string OnOneLine(std::string text) {
    // Pairs go first so that each gives one space, not two: "a\r\nb\nc" becomes "a b c".
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

std::string TextLine(const StationEvent& event) {
    std::string line = event.code;
    if (!event.text.empty()) line += " " + OnOneLine(event.text);
    for (const auto& [key, value] : event.fields.items()) {
        if (value.is_null()) continue;
        // A string is written without quotes; other values are written as compact JSON.
        line += " " + key + "=" +
                OnOneLine(value.is_string()
                              ? value.get<std::string>()
                              : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    return line;
}

std::string JsonLine(const StationEvent& event) {
    nlohmann::ordered_json line = {{"code", event.code},
                                   {"outcome", OutcomeName(event.exitCode)},
                                   {"exit", event.exitCode},
                                   {"text", event.text}};
    // Null fields are kept here, unlike in TextLine. A field named like one of the four fixed keys
    // would replace its value.
    for (const auto& [key, value] : event.fields.items()) line[key] = value;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void EventLines::Write(const StationEvent& event) {
    if (json_) {
        out_ << JsonLine(event) << '\n' << std::flush;
        return;
    }
    // The code's prefix chooses the stream, not the exit code.
    std::ostream& stream = event.code.rfind("E_", 0) == 0 ? err_ : out_;
    stream << TextLine(event) << '\n' << std::flush;
}

}  // namespace kalvane
