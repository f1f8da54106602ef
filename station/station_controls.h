// TMainForm's controls on the command line: the counter is a byte string
// (as the settings file gives it, code page 1250, never converted), and the
// labels are not shown: the event lines carry the same facts.
#pragma once

#include <string>

#include "app/form_controls.h"

namespace kalvane {

class StationControls : public FormControls {
public:
    std::string CounterText() const override { return counter_; }
    void SetCounterText(const std::string& counterText) override { counter_ = counterText; }
    void SetCounterEnabled(bool) override {}
    void SetLabelText(FormLabel, const std::string&) override {}
    void SetLabelEnabled(FormLabel, bool) override {}
    void SetLabelRole(FormLabel, LabelRole) override {}
    // The command line ends after its one command anyway.
    void CloseLater() override {}

private:
    std::string counter_;
};

}  // namespace kalvane
