/*
 * Gathers what a window program starts with: its own path first, then its parameters. A path that
 * cannot be had is shown in a box and ends the startup with nullopt, before the command line is
 * looked at.
 */
#include "app/startup_path.h"

#include <cstdio>
#include <exception>

#include "ftdi/chip_id.h"
#include "platform/paths.h"
#include "rules/command_line.h"
#include "rules/program_identity.h"

namespace kalvane {

std::optional<std::string> ProgramPathOrReport(const std::function<std::string()>& programPath,
                                               const std::string& commandName, MessageBoxes& boxes) {
    try {
        return programPath();
    } catch (const std::exception& error) {
        // Only exceptions derived from std::exception end here; others pass on to the caller.
        boxes.Show(Notice::EscapedError, {ApplicationTitle(commandName, platform::kPathSeparators),
                                          EscapedErrorText(error.what())});
    }
    return std::nullopt;
}

std::optional<Startup> WindowStartup(const std::string& commandName,
                                     const std::vector<std::string>& shellParameters, MessageBoxes& boxes) {
    const std::optional<std::string> programPath =
        ProgramPathOrReport(platform::ProgramPath, commandName, boxes);
    if (!programPath) return std::nullopt;
    Startup startup;
    startup.programPath = *programPath;
    if (const std::optional<std::string> commandLine = platform::UnsplitCommandLine()) {
        const std::vector<std::string> words = SplitCommandLine(*commandLine);
        // The first word is the program itself, so `prog a b` leaves a and b. Without the check,
        // begin() + 1 on an empty list would be undefined; shellParameters are not used then
        // either.
        if (!words.empty()) startup.parameters.assign(words.begin() + 1, words.end());
    } else {
        startup.parameters = shellParameters;
    }
    return startup;
}

void AnnounceAcceptedChipIdFile(const TMainForm& form) {
    if (!form.DriverMissing() && form.StoreChipId())
        std::fprintf(stderr, "%s\n", AcceptedChipIdFileText().c_str());
}

}  // namespace kalvane
