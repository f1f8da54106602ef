// The form's message boxes on the command line: each box becomes one event
// line with its machine code (notice_outcomes.h) and the facts of the moment
// (serial, chip ID, user area, log path), and the worst exit code so far is
// kept. Nothing waits for an operator.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/message_boxes.h"
#include "station/event_lines.h"

namespace kalvane {

class StationBoxes : public MessageBoxes {
public:
    // `programmed` tells whether the click has programmed the device by
    // now; `facts` gives the fields every line carries. `lines` must
    // outlive this object.
    StationBoxes(EventLines& lines, std::function<bool()> programmed,
                 std::function<nlohmann::ordered_json()> facts)
        : lines_(lines), programmed_(std::move(programmed)), facts_(std::move(facts)) {}

    void Beep() override {}
    bool AnswersQuestions() const override { return false; }

    // Boxes that come while the form starts up are warnings where the window
    // goes on after them; the command's own boxes follow EndStartUp.
    void EndStartUp() { startingUp_ = false; }

    // Writes an event of the station's own and counts its exit code.
    void Report(const StationEvent& event);
    // Writes the event of a form's notice that the station found itself
    // (its own text and fields, the notice's code and exit code).
    void Report(Notice notice, std::string text, nlohmann::ordered_json fields);

    // The highest exit code of the events so far; kExitDone when none failed.
    int WorstExit() const { return worst_; }
    // True when a box of this notice has been shown.
    bool Shown(Notice notice) const;

    // A command line has no counter box: its counter is the file's. While
    // `retry` holds, a click that another front's store made stale (the form
    // refused it and read the file's counter again) is an information line,
    // and TakeCounterMoved tells the caller to click again.
    void RetryCounterMoves(bool retry) { retryCounterMoves_ = retry; }
    bool TakeCounterMoved() { return std::exchange(counterMoved_, false); }

protected:
    void ShowBox(const Box& box) override;
    // A command line never says yes: a question is its refusal.
    bool AskBox(const Box& box) override;

private:
    EventLines& lines_;
    std::function<bool()> programmed_;
    std::function<nlohmann::ordered_json()> facts_;
    bool startingUp_ = true;
    bool retryCounterMoves_ = false;
    bool counterMoved_ = false;
    int worst_ = 0;
    std::vector<Notice> shown_;
};

}  // namespace kalvane
