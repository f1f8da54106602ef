// The native Windows controls of the main window, as TMainForm's controls:
// builds the window and its children (layout, fonts, tab order, the counter
// box that refuses control characters) and implements FormControls on them.
// The window's messages reach the owner through Win32WindowEvents.
#pragma once

#include <windows.h>

#include <string>

#include "app/form_controls.h"

namespace kalvane {

// What the window reports to its owner, from inside its window procedure.
class Win32WindowEvents {
public:
    virtual ~Win32WindowEvents() = default;
    virtual void ReadInfoClicked() = 0;  // Button1
    virtual void SaveInfoClicked() = 0;  // Button2, also Enter
    virtual void WindowShown() = 0;      // once, after the first show
    // Whether the window may close now (false keeps it open).
    virtual bool CloseRequested() = 0;
};

class Win32FormControls : public FormControls {
public:
    // Builds the hidden window (fixed size, titled "Kalvane") and its
    // controls, laid out for a 359x123 client area at 96 DPI and scaled to
    // the DPI of its monitor, also when that changes; `events` receives the window's events
    // from the moment Show() is called and must outlive this object.
    Win32FormControls(HINSTANCE instance, Win32WindowEvents& events);
    ~Win32FormControls() override;
    Win32FormControls(const Win32FormControls&) = delete;
    Win32FormControls& operator=(const Win32FormControls&) = delete;

    std::string CounterText() const override;
    void SetCounterText(const std::string& counterText) override;
    void SetCounterEnabled(bool enabled) override;
    void SetLabelText(FormLabel label, const std::string& text) override;
    void SetLabelEnabled(FormLabel label, bool enabled) override;
    void SetLabelRole(FormLabel label, LabelRole role) override;
    void CloseLater() override;

    // Shows the window, gives "SaveInfo()" the focus and queues the shown
    // event.
    void Show(int showCommand);
    // Runs the message loop until the window is destroyed; returns the exit
    // code.
    int RunMessageLoop();

    HWND Window() const { return window_; }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HWND LabelOf(FormLabel label) const;
    void FitToText(HWND label);
    // The four fonts at dpi_.
    void CreateFonts();
    // Moves and sizes the controls for dpi_ (Label3 and Label4 keep their
    // widths).
    void PlaceControls();
    // WM_DPICHANGED: the window takes `suggested` as its frame, the controls
    // their places and fonts at `dpi`.
    void ChangeDpi(int dpi, const RECT& suggested);

    Win32WindowEvents& events_;
    HWND window_ = nullptr;
    HWND button1_ = nullptr;  // "ReadInfo()"
    HWND button2_ = nullptr;  // "SaveInfo()"
    HWND serNum_ = nullptr;
    HWND label1_ = nullptr;
    HWND label2_ = nullptr;
    HWND label3_ = nullptr;
    HWND label4_ = nullptr;
    HFONT bold9_ = nullptr;
    HFONT bold8_ = nullptr;
    HFONT bold12_ = nullptr;
    HFONT italic8_ = nullptr;
    int dpi_ = 96;
    bool label3Warning_ = false;
    // The counter's bytes as last set, and the text shown for them: while
    // SerNum still shows that text, the bytes are the counter, so that a
    // byte without a character in code page 1250 is never lost.
    std::string counterBytes_;
    std::wstring counterShown_;
};

}  // namespace kalvane
