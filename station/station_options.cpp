/*
 * Turns the argument list into StationOptions or into one reason for refusing it. The first
 * argument picks the command, a single pass then takes the options that command allows, and rules
 * that join two options are tested after the pass. The two value parsers accept a narrow format
 * and give nullopt for anything else, which the pass turns into a refusal. The usage text also
 * lists import-template, which has no StationCommand: this parser refuses it as unknown, and its
 * arguments are parsed in template_command.cpp.
 */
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
    "       kalvane-station watch   [-I FILE] [--slots FILE] [--json] [--once] [--rework]\n"
    "                               [--settle SECONDS] [--cool-down SECONDS]\n"
    "       kalvane-station --help\n";

namespace {

std::optional<StationCommand> CommandNamed(const std::string& name) {
    if (name == "program") return StationCommand::Program;
    if (name == "read") return StationCommand::Read;
    if (name == "verify") return StationCommand::Verify;
    if (name == "list") return StationCommand::List;
    if (name == "watch") return StationCommand::Watch;
    return std::nullopt;
}

ParsedStationOptions Refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

}  // namespace

// The prefix counts only when something follows it: "0x1A" gives 26, while a bare "0x" is read as
// decimal and refused at the x.
std::optional<DWORD> ParseLocation(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        // The character functions of <cctype> are undefined for negative values, which a plain
        // char above 0x7F can have.
        const auto byte = static_cast<unsigned char>(c);
        if (hex ? !std::isxdigit(byte) : !std::isdigit(byte)) return std::nullopt;
        const unsigned digit = std::isdigit(byte) ? byte - '0' : std::tolower(byte) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        // Testing after each digit keeps the sum far below 64 bits, however long the text is: at
        // most 0xFFFFFFFF is carried into the next multiplication.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<DWORD>(value);
}

// Works on digits and whole milliseconds, without floating point. A second point stays in the
// fraction and fails its digit test, so "1.2.3" is refused.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    const auto digits = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The digit test passes on an empty part, so emptiness is tested apart: ".5" and "1." are both
    // refused. Four digits at most also keep std::stoll within its range.
    if (whole.empty() || whole.size() > 4 || !digits(whole) || fraction.size() > 3 || !digits(fraction) ||
        (point != std::string::npos && fraction.empty()))
        return std::nullopt;
    long long millis = std::stoll(whole) * 1000;
    // Padding to three places makes the fraction milliseconds: "25" becomes "2500", cut to "250",
    // so "0.25" gives 250 ms.
    if (!fraction.empty()) millis += std::stoll((fraction + "00").substr(0, 3));
    // The limit includes the fraction: "3600" passes, "3600.001" does not.
    if (millis > 3600LL * 1000) return std::nullopt;
    return std::chrono::milliseconds(millis);
}

ParsedStationOptions ParseStationOptions(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return Refused("no command given");
    // Found at any position and before the command is looked at, so it wins over other mistakes.
    // The command field keeps its default then, so a caller must test help first.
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
        const bool watch = *command == StationCommand::Watch;
        const bool takesValue = option == "-I" || option == "--location" || option == "--slots" ||
                                option == "--settle" || option == "--cool-down";
        // Tested once for all options with a value, so the branches below can read the next
        // argument without a bounds check. An empty argument counts as missing.
        if (takesValue && (i + 1 == arguments.size() || arguments[i + 1].empty()))
            return Refused(option + " needs a value");
        // Each branch also requires that its option is not yet set and that the command takes it;
        // otherwise the option falls through to the refusal at the end.
        if (option == "--json" && !options.json) {
            options.json = true;
        } else if (option == "--dry-run" && !options.dryRun && *command == StationCommand::Program) {
            options.dryRun = true;
        } else if (option == "--rework" && !options.rework &&
                   (*command == StationCommand::Program || watch)) {
            options.rework = true;
        } else if (option == "--take-counter" && !options.takeCounter && *command == StationCommand::Read) {
            options.takeCounter = true;
        } else if (option == "--allow-lower" && !options.allowLower && *command == StationCommand::Read) {
            options.allowLower = true;
        } else if (option == "-I" && !options.settingsPath && !list) {
            options.settingsPath = arguments[++i];
        } else if (option == "--slots" && !options.slotsPath && watch) {
            options.slotsPath = arguments[++i];
        } else if (option == "--once" && !options.once && watch) {
            options.once = true;
        } else if ((option == "--settle" || option == "--cool-down") && watch &&
                   std::count(arguments.begin() + 1, arguments.begin() + static_cast<std::ptrdiff_t>(i),
                              option) == 0) {
            // The times have defaults and thus no unset state, so a repeat is found by counting
            // earlier arguments. The reference to the option's name still holds after the index
            // moves on to the value.
            const std::string& value = arguments[++i];
            const std::optional<std::chrono::milliseconds> time = ParseSeconds(value);
            if (!time) return Refused("malformed time \"" + value + "\" (seconds)");
            (option == "--settle" ? options.settle : options.coolDown) = *time;
        } else if (option == "--location" && !options.location && !list && !watch) {
            const std::string& value = arguments[++i];
            options.location = ParseLocation(value);
            if (!options.location) return Refused("malformed location \"" + value + "\"");
        } else {
            return Refused("option \"" + option + "\" is unknown, repeated or not taken by " + arguments[0]);
        }
    }
    // Tested after the pass so that the order of the two options does not matter.
    if (options.allowLower && !options.takeCounter) return Refused("--allow-lower needs --take-counter");
    if (options.rework && options.dryRun) return Refused("--rework and --dry-run exclude each other");
    return {options, ""};
}

}  // namespace kalvane
