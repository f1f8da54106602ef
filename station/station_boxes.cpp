#include "station/station_boxes.h"

#include <algorithm>

#include "station/box_outcomes.h"
#include "station/exit_codes.h"

namespace kalvane {

void StationBoxes::Show(BoxKind kind, const std::string& title, const std::string& text) {
    const BoxOutcome outcome = OutcomeOfBox(kind, title, text, programmed_(), startingUp_);
    if (retryCounterMoves_ && outcome.code == "E_COUNTER_MOVED") {
        counterMoved_ = true;
        Report({"I_COUNTER_RELOADED", kExitDone, text, facts_()});
        return;
    }
    Report({outcome.code, outcome.exitCode, text, facts_()});
}

void StationBoxes::Report(const StationEvent& event) {
    worst_ = std::max(worst_, event.exitCode);
    codes_.push_back(event.code);
    lines_.Write(event);
}

bool StationBoxes::Shown(const std::string& code) const {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

}  // namespace kalvane
