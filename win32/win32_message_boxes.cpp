#include "win32/win32_message_boxes.h"

#include <windows.h>

#include "platform/wide_text_win32.h"

namespace kalvane {

namespace {

UINT IconOf(BoxKind kind) {
    switch (kind) {
        case BoxKind::Error:
            return MB_ICONERROR;
        case BoxKind::Warning:
            return MB_ICONWARNING;
        case BoxKind::Question:
            return MB_ICONQUESTION;
        case BoxKind::Information:
            break;
    }
    return MB_ICONINFORMATION;
}

// Task-modal: the main window takes no click while a box is up.
int RunBox(const Box& box, UINT buttons) {
    return MessageBoxW(GetActiveWindow(), platform::ToWide(box.text, CP_UTF8).c_str(),
                       platform::ToWide(box.title, CP_UTF8).c_str(),
                       buttons | IconOf(box.kind) | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace

void Win32MessageBoxes::ShowBox(const Box& box) {
    RunBox(box, MB_OK);
}

bool Win32MessageBoxes::AskBox(const Box& box) {
    // No is the default button: Enter or a held key never says yes.
    return RunBox(box, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void Win32MessageBoxes::Beep() {
    MessageBeep(MB_ICONERROR);
}

}  // namespace kalvane
