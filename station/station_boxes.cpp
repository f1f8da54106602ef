#include "station/station_boxes.h"

#include <algorithm>

#include "station/notice_outcomes.h"
#include "station/station_notices.h"

namespace kalvane {

void StationBoxes::ShowBox(const Box& box) {
    shown_.push_back(box.notice);
    if (retryCounterMoves_ && box.notice == Notice::CounterMoved) {
        counterMoved_ = true;
        Report(EventOf(StationNotice::CounterReloaded, box.text, facts_()));
        return;
    }
    nlohmann::ordered_json fields = facts_();
    // The failing call's status by its name, for a jig or a supervisor that
    // goes by fields rather than by the operator's text.
    if (box.notice == Notice::ProgrammingFailed && !box.arguments.empty())
        fields["status"] = box.arguments[0];
    Report(box.notice, box.text, std::move(fields));
}

void StationBoxes::Report(Notice notice, std::string text, nlohmann::ordered_json fields) {
    const NoticeOutcome outcome = OutcomeOfNotice(notice, programmed_(), startingUp_);
    Report({outcome.code, outcome.exitCode, std::move(text), std::move(fields)});
}

bool StationBoxes::AskBox(const Box& box) {
    ShowBox(box);
    return false;
}

void StationBoxes::Report(const StationEvent& event) {
    worst_ = std::max(worst_, event.exitCode);
    lines_.Write(event);
}

bool StationBoxes::Shown(Notice notice) const {
    return std::find(shown_.begin(), shown_.end(), notice) != shown_.end();
}

}  // namespace kalvane
