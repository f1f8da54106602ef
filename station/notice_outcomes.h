// What each notice of TMainForm means on the command line: a stable machine
// code and the exit code it leads to. It goes by the notice alone, never by
// its wording.
#pragma once

#include <string>

#include "app/notices.h"

namespace kalvane {

struct NoticeOutcome {
    std::string code;  // stable, e.g. "E_NOT_ONE_DEVICE"; E_ errors, W_ warnings, I_ information
    int exitCode;      // StationExit; kExitDone for warnings and information
};

// The outcome of one notice. `programmed`: the click has programmed the
// board before this notice, so an error now means its record failed: never
// an exit below kExitUnrecorded. `startingUp`: the notice comes while the
// form is created, where the window goes on after it (a prefix that does
// not fit the stored SN, an unknown option, UTF-8 texts): a warning there.
NoticeOutcome OutcomeOfNotice(Notice notice, bool programmed, bool startingUp);

}  // namespace kalvane
