#include "station/station_options.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace kalvane {

const char* const kStationUsage =
    "usage: kalvane-station program [-I FILE] [--location ID] [--json] [--dry-run] [--rework]\n"
    "       kalvane-station read    [-I FILE] [--location ID] [--json] [--take-counter [--allow-lower]]\n"
    "       kalvane-station verify  [-I FILE] [--location ID] [--json]\n"
    "       kalvane-station list    [--json]\n"
    "       kalvane-station import-template FILE.xml [-I FILE] [--write] [--json]\n"
    "       kalvane-station --help\n";

namespace {

std::optional<StationCommand> CommandNamed(const std::string& name) {
    if (name == "program") return StationCommand::Program;
    if (name == "read") return StationCommand::Read;
    if (name == "verify") return StationCommand::Verify;
    if (name == "list") return StationCommand::List;
    return std::nullopt;
}

ParsedStationOptions Refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

}  // namespace

std::optional<DWORD> ParseLocation(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto byte = static_cast<unsigned char>(c);
        if (hex ? !std::isxdigit(byte) : !std::isdigit(byte)) return std::nullopt;
        const unsigned digit = std::isdigit(byte) ? byte - '0' : std::tolower(byte) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<DWORD>(value);
}

ParsedStationOptions ParseStationOptions(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return Refused("no command given");
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        StationOptions help;
        help.help = true;
        return {help, ""};
    }
    const std::optional<StationCommand> command = CommandNamed(arguments[0]);
    if (!command) return Refused("unknown command \"" + arguments[0] + "\"");
    StationOptions options;
    options.command = *command;
    const bool list = *command == StationCommand::List;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool takesValue = option == "-I" || option == "--location";
        if (takesValue && (i + 1 == arguments.size() || arguments[i + 1].empty()))
            return Refused(option + " needs a value");
        if (option == "--json" && !options.json) {
            options.json = true;
        } else if (option == "--dry-run" && !options.dryRun && *command == StationCommand::Program) {
            options.dryRun = true;
        } else if (option == "--rework" && !options.rework && *command == StationCommand::Program) {
            options.rework = true;
        } else if (option == "--take-counter" && !options.takeCounter && *command == StationCommand::Read) {
            options.takeCounter = true;
        } else if (option == "--allow-lower" && !options.allowLower && *command == StationCommand::Read) {
            options.allowLower = true;
        } else if (option == "-I" && !options.settingsPath && !list) {
            options.settingsPath = arguments[++i];
        } else if (option == "--location" && !options.location && !list) {
            const std::string& value = arguments[++i];
            options.location = ParseLocation(value);
            if (!options.location) return Refused("malformed location \"" + value + "\"");
        } else {
            return Refused("option \"" + option + "\" is unknown, repeated or not taken by " + arguments[0]);
        }
    }
    if (options.allowLower && !options.takeCounter) return Refused("--allow-lower needs --take-counter");
    if (options.rework && options.dryRun) return Refused("--rework and --dry-run exclude each other");
    return {options, ""};
}

}  // namespace kalvane
