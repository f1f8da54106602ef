// TMainForm's controls without a toolkit, for the form's own suites: each
// control keeps what the form last put in it, so that a test reads the
// window as the operator would see it.
#pragma once

#include <array>
#include <string>

#include "app/form_controls.h"

namespace kalvane {

class RecordingControls : public FormControls {
public:
    std::string CounterText() const override { return counter; }
    void SetCounterText(const std::string& counterText) override { counter = counterText; }
    void SetCounterEnabled(bool enabled) override { counterEnabled = enabled; }
    void SetLabelText(FormLabel label, const std::string& text) override { labels[Index(label)] = text; }
    void SetLabelEnabled(FormLabel, bool) override {}
    void SetLabelRole(FormLabel label, LabelRole role) override { roles[Index(label)] = role; }
    void CloseLater() override { ++closeRequests; }

    const std::string& Label(FormLabel label) const { return labels[Index(label)]; }

    std::string counter;  // code page 1250, as the form gave it
    bool counterEnabled = true;
    std::array<std::string, 4> labels;
    std::array<LabelRole, 4> roles{};
    int closeRequests = 0;

private:
    static std::size_t Index(FormLabel label) { return static_cast<std::size_t>(label); }
};

}  // namespace kalvane
