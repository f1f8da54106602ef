// kalvane-station: the clicks of the window from a command line, for test
// jigs (station_options.h gives the command line, exit_codes.h the exit
// codes). The driver libraries are freed when the program ends.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/regional_time.h"
#include "station/db_commands.h"
#include "station/event_lines.h"
#include "station/exit_codes.h"
#include "station/report_command.h"
#include "station/station_commands.h"
#include "station/station_notices.h"
#include "station/station_options.h"
#include "station/template_command.h"

namespace kalvane {
namespace {

int RunStation(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty() && arguments[0] == "db")
        return RunDbCommand(std::vector<std::string>(arguments.begin() + 1, arguments.end()), std::cout,
                            std::cerr);
    if (!arguments.empty() && arguments[0] == "import-template")
        return RunImportTemplate(std::vector<std::string>(arguments.begin() + 1, arguments.end()), std::cout,
                                 std::cerr);
    if (!arguments.empty() && (arguments[0] == "report" || arguments[0] == "trace"))
        return (arguments[0] == "report" ? RunReportCommand : RunTraceCommand)(
            std::vector<std::string>(arguments.begin() + 1, arguments.end()), std::cout, std::cerr);
    const ParsedStationOptions parsed = ParseStationOptions(arguments);
    if (!parsed.options) {
        std::cerr << OutcomeOf(StationNotice::Usage).code << " " << parsed.error << "\n"
                  << kStationUsage << std::flush;
        return kExitUsage;
    }
    if (parsed.options->help) {
        std::cout << kStationUsage << std::flush;
        return kExitDone;
    }
    EventLines lines(parsed.options->json, std::cout, std::cerr);
    try {
        platform::AdoptRegionalTimeSettings();
        return RunStationCommand(*parsed.options, platform::ProgramPath(), lines);
    } catch (const std::exception& error) {
        // Only the program's own path and the regional settings raise here;
        // the form reports what its handlers raise.
        lines.Write(EventOf(StationNotice::Setup, error.what()));
        return kExitSetup;
    }
}

}  // namespace
}  // namespace kalvane

int main(int argc, char** argv) {
    return kalvane::RunStation(argc, argv);
}
