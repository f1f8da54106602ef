// The main window on Windows: the native controls (Win32FormControls) and
// the form that carries the logic (TMainForm) in one object. The window's
// events reach the form's entry points; nothing else happens here.
#pragma once

#include "app/Unit1.h"
#include "win32/win32_form_controls.h"

namespace kalvane {

class Win32MainForm : public Win32FormControls, private Win32WindowEvents, public TMainForm {
public:
    // Builds the hidden window and its controls, then runs the form's
    // creation. `boxes` must outlive the window.
    Win32MainForm(HINSTANCE instance, MessageBoxes& boxes, Startup startup);

private:
    void ReadInfoClicked() override { Button1Clicked(); }
    void SaveInfoClicked() override { Button2Clicked(); }
    void WindowShown() override { Shown(); }
    bool CloseRequested() override { return CloseQuery(); }
};

}  // namespace kalvane
