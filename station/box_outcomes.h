// What each box of TMainForm means on the command line: a stable machine
// code and the exit code it leads to. The form's texts are the keys; a box
// that no entry knows counts as a failure.
#pragma once

#include <string>

#include "app/message_boxes.h"

namespace kalvane {

struct BoxOutcome {
    std::string code;  // stable, e.g. "E_NOT_ONE_DEVICE"; E_ errors, W_ warnings, I_ information
    int exitCode;      // StationExit; kExitDone for warnings and information
};

// The outcome of one box. `programmed`: the click has programmed the device
// before this box (its log line was formed), so an error now means the
// record failed. `startingUp`: the box comes while the form is created,
// where the window goes on after it (a prefix that does not fit the stored
// SN, an unknown option, UTF-8 texts): a warning there.
BoxOutcome OutcomeOfBox(BoxKind kind, const std::string& title, const std::string& text, bool programmed,
                        bool startingUp);

}  // namespace kalvane
