// The program's command line: splitting it into parameters and finding the
// "-I" switch that names the settings file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kalvane {

// Splits a whole command line, program name first, into parameters the way
// the Windows run-time does for the program. Runs of white space (bytes 1 to
// 32) separate parameters. A double quote opens a quoted stretch that runs to
// the next double quote or to the end of the line; its white space belongs to
// the parameter and the quotes are dropped. Quoted and unquoted stretches
// with no white space between them form one parameter. Two double quotes in a
// row where a parameter would begin are skipped like white space. A byte 0
// ends the command line, as it ends the system's text.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The settings path named on the command line. `parameters` are the
// parameters after the program name. Each parameter that equals "-I" with
// its letters a to z turned to upper case is a switch whose value is the next
// parameter, or the empty text when the switch is last. The scan also
// examines each switch's value, and the last switch wins. Gives nullopt when
// there is no switch; the value is returned as given (not made absolute).
std::optional<std::string> SettingsSwitchValue(const std::vector<std::string>& parameters);

}  // namespace kalvane
