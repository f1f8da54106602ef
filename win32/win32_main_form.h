// The main window on Windows: the native controls (Win32FormControls) and
// the form that carries the logic (TMainForm), held as members in the order
// they must be built. The window's events reach the form's entry points;
// nothing else happens here.
#pragma once

#include "app/Unit1.h"
#include "win32/win32_form_controls.h"

namespace kalvane {

class Win32MainForm : private Win32WindowEvents {
public:
    // Builds the hidden window and its controls, then runs the form's
    // creation. `boxes` must outlive the window.
    Win32MainForm(HINSTANCE instance, MessageBoxes& boxes, Startup startup);

    TMainForm& Form() { return form_; }
    // Shows the window (Win32FormControls::Show) and runs its message loop
    // until it is destroyed; the loop's exit code.
    void Show(int showCommand) { controls_.Show(showCommand); }
    int RunMessageLoop() { return controls_.RunMessageLoop(); }

private:
    void ReadInfoClicked() override { form_.Button1Clicked(); }
    void SaveInfoClicked() override { form_.Button2Clicked(); }
    void WindowShown() override { form_.Shown(); }
    bool CloseRequested() override { return form_.CloseQuery(); }

    // Declared, and so built, before the form: the form shows its state in
    // them from its creation on.
    Win32FormControls controls_;
    TMainForm form_;
};

}  // namespace kalvane
