// Program entry of the native Windows window: the command line split by the
// program's own rule, the main window and the message loop. The driver
// libraries are freed when the program ends (ftd2xxEx.h).
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "app/startup_path.h"
#include "platform/regional_time.h"
#include "win32/win32_main_form.h"
#include "win32/win32_message_boxes.h"

namespace kalvane {
namespace {

int RunWin32Window(HINSTANCE instance, int showCommand) {
    INITCOMMONCONTROLSEX commonControls = {sizeof commonControls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&commonControls);
    platform::AdoptRegionalTimeSettings();

    Win32MessageBoxes boxes;
    const std::optional<Startup> startup = WindowStartup("kalvane.exe", {}, boxes);
    if (!startup) return 1;
    Win32MainForm MainForm(instance, boxes, *startup);
    AnnounceAcceptedChipIdFile(MainForm.Form());
    MainForm.Show(showCommand);
    return MainForm.RunMessageLoop();
}

}  // namespace
}  // namespace kalvane

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return kalvane::RunWin32Window(instance, showCommand);
}
