// kalvane-station's import of an FT_PROG template into the settings file:
//
//   kalvane-station import-template FILE.xml [-I FILE] [--write] [--json]
//
// Reads the template (rules/template_xml.h) and shows each key of the
// settings file it would set, old value beside new (I_TEMPLATE_SETTING), and
// each field of the template that no key carries, with the reason
// (W_TEMPLATE_NOT_CARRIED); rules/ftprog_template.h has the mapping. With
// --write it stores those keys in one atomic replacement of the settings
// file under the settings lock, every other byte as it was. The settings
// file must exist: -I FILE, or the file the window uses without -I.
// Exit codes (exit_codes.h): 0 done, 1 usage, 2 the template or the
// settings file missing or unreadable, or the store failed, 4 the template
// refused (too large, malformed, a DTD, not a template, a value out of
// range, a Description over the chip's budget, another prefix while SN holds
// a counter), 8 the settings held by another station. Every refusal leaves
// the settings file byte for byte as it was.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kalvane {

// Runs import-template with `arguments` (those after "import-template");
// writes its event lines to `out` and `err` and gives the exit code. Without
// -I, the station's own path names the settings file, as for the window.
int RunImportTemplate(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace kalvane
