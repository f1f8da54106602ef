// A window's start-up, taken before the window exists: the program's own
// path and its parameters. An error while the path is found is reported as
// every error that escapes an event handler is, titled by the program name
// that the command line gives.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/message_boxes.h"

namespace kalvane {

// What `programPath` gives, or nullopt after an error box when it raised.
// The program cannot go on then: the settings file is named after it, and a
// guessed name could bring another counter.
std::optional<std::string> ProgramPathOrReport(const std::function<std::string()>& programPath,
                                               const std::string& commandName, MessageBoxes& boxes);

// The start-up of a window named `commandName`: the program's path (nullopt
// after the error box, when it cannot be found) and its parameters. Windows
// hands over one command line, split here by the program's own rule; else
// the shell has split it already, and `shellParameters` are the tool's.
std::optional<Startup> WindowStartup(const std::string& commandName,
                                     const std::vector<std::string>& shellParameters, MessageBoxes& boxes);

// Names on standard error the one chip-ID library file this build accepts,
// when the form found its driver and logs chip IDs.
void AnnounceAcceptedChipIdFile(const TMainForm& form);

}  // namespace kalvane
