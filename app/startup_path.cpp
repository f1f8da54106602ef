#include "app/startup_path.h"

#include <exception>

#include "platform/paths.h"
#include "rules/program_identity.h"

namespace kalvane {

std::optional<std::string> ProgramPathOrReport(const std::function<std::string()>& programPath,
                                               const std::string& commandName, MessageBoxes& boxes) {
    try {
        return programPath();
    } catch (const std::exception& error) {
        boxes.Show(Notice::EscapedError, {ApplicationTitle(commandName, platform::kPathSeparators),
                                          EscapedErrorText(error.what())});
    }
    return std::nullopt;
}

}  // namespace kalvane
