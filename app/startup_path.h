// The program's own path at start-up, taken before any window exists. An
// error while it is found is reported as every error that escapes an event
// handler is, titled by the program name that the command line gives.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/message_boxes.h"

namespace kalvane {

// What `programPath` gives, or nullopt after an error box when it raised.
// The program cannot go on then: the settings file is named after it, and a
// guessed name could bring another counter.
std::optional<std::string> ProgramPathOrReport(const std::function<std::string()>& programPath,
                                               const std::string& commandName, MessageBoxes& boxes);

}  // namespace kalvane
