#include "rules/command_line.h"

#include "rules/ascii_case.h"

namespace kalvane {

namespace {

bool IsWhiteSpace(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    // Everything from a byte 0 on is not part of the command line.
    const std::string line = commandLine.substr(0, commandLine.find('\0'));
    std::vector<std::string> parameters;
    std::size_t pos = 0;
    const std::size_t end = line.size();
    for (;;) {
        for (;;) {
            while (pos < end && IsWhiteSpace(line[pos])) ++pos;
            if (pos + 1 < end && line[pos] == '"' && line[pos + 1] == '"') {
                pos += 2;
            } else {
                break;
            }
        }
        if (pos == end) break;

        std::string parameter;
        while (pos < end && !IsWhiteSpace(line[pos])) {
            if (line[pos] != '"') {
                parameter += line[pos++];
                continue;
            }
            const std::size_t closing = line.find('"', pos + 1);
            const std::size_t stop = closing == std::string::npos ? end : closing;
            parameter.append(line, pos + 1, stop - pos - 1);
            pos = closing == std::string::npos ? end : closing + 1;
        }
        // A lone opening quote at the very end gives an empty stretch and no
        // parameter; anything else gives a non-empty one.
        if (!parameter.empty()) parameters.push_back(std::move(parameter));
    }
    return parameters;
}

std::optional<std::string> SettingsSwitchValue(const std::vector<std::string>& parameters) {
    std::optional<std::string> value;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (ToUpperAscii(parameters[i]) == "-I") {
            value = i + 1 < parameters.size() ? parameters[i + 1] : std::string();
        }
    }
    return value;
}

}  // namespace kalvane
