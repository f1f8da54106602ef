#include "win32/win32_message_boxes.h"

#include <windows.h>

#include "platform/wide_text_win32.h"

namespace kalvane {

void Win32MessageBoxes::Show(BoxKind kind, const std::string& title, const std::string& text) {
    const UINT icon = kind == BoxKind::Error     ? MB_ICONERROR
                      : kind == BoxKind::Warning ? MB_ICONWARNING
                                                 : MB_ICONINFORMATION;
    // Task-modal: the main window takes no click while a box is up.
    MessageBoxW(GetActiveWindow(), platform::ToWide(text, CP_UTF8).c_str(),
                platform::ToWide(title, CP_UTF8).c_str(), MB_OK | icon | MB_TASKMODAL | MB_SETFOREGROUND);
}

void Win32MessageBoxes::Beep() {
    MessageBeep(MB_ICONERROR);
}

}  // namespace kalvane
