// Splits arbitrary command lines, checks that no parameter is empty or keeps
// a quote, and that quoting every parameter and joining them with blanks
// gives back the same parameters. Runs the settings-switch scan over them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rules/command_line.h"

namespace kalvane {

int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> parameters = SplitCommandLine(line);

    std::string joined;
    std::size_t bytes = 0;
    for (const std::string& parameter : parameters) {
        if (parameter.empty() || parameter.find('"') != std::string::npos ||
            parameter.find('\0') != std::string::npos) {
            abort();
        }
        bytes += parameter.size();
        joined += " \"" + parameter + "\"";
    }
    if (bytes > line.size()) abort();
    if (SplitCommandLine(joined) != parameters) abort();

    if (!parameters.empty()) {
        SettingsSwitchValue(std::vector<std::string>(parameters.begin() + 1, parameters.end()));
    }
    return 0;
}

}  // namespace kalvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kalvane::FuzzOneInput(data, size);
}
