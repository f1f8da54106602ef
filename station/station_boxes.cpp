#include "station/station_boxes.h"

#include <algorithm>

#include "station/exit_codes.h"
#include "station/notice_outcomes.h"

namespace kalvane {

void StationBoxes::ShowBox(const Box& box) {
    const NoticeOutcome outcome = OutcomeOfNotice(box.notice, programmed_(), startingUp_);
    if (retryCounterMoves_ && box.notice == Notice::CounterMoved) {
        counterMoved_ = true;
        Report({"I_COUNTER_RELOADED", kExitDone, box.text, facts_()});
        return;
    }
    nlohmann::ordered_json fields = facts_();
    // The failing call's status by its name, for a jig or a supervisor that
    // goes by fields rather than by the operator's text.
    if (box.notice == Notice::ProgrammingFailed && !box.arguments.empty())
        fields["status"] = box.arguments[0];
    Report({outcome.code, outcome.exitCode, box.text, fields});
}

bool StationBoxes::AskBox(const Box& box) {
    ShowBox(box);
    return false;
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
