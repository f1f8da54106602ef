// Program entry of the native Windows window: the command line split by the
// program's own rule, the main window and the message loop. The driver
// libraries are freed when the program ends (ftd2xxEx.h).
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/startup_path.h"
#include "ftdi/chip_id.h"
#include "platform/paths.h"
#include "platform/regional_time.h"
#include "rules/command_line.h"
#include "win32/win32_main_form.h"
#include "win32/win32_message_boxes.h"

namespace kalvane {
namespace {

int RunWin32Window(HINSTANCE instance, int showCommand) {
    INITCOMMONCONTROLSEX commonControls = {sizeof commonControls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&commonControls);
    platform::AdoptRegionalTimeSettings();

    Win32MessageBoxes boxes;
    Startup startup;
    const std::optional<std::string> programPath =
        ProgramPathOrReport(platform::ProgramPath, "kalvane.exe", boxes);
    if (!programPath) return 1;
    startup.programPath = *programPath;
    // Windows hands over one command line (GetCommandLineW): split it by
    // the program's rule; the words after the program's name are the tool's.
    if (const std::optional<std::string> commandLine = platform::UnsplitCommandLine()) {
        const std::vector<std::string> words = SplitCommandLine(*commandLine);
        if (!words.empty()) startup.parameters.assign(words.begin() + 1, words.end());
    }

    Win32MainForm MainForm(instance, boxes, startup);
    if (!MainForm.DriverMissing() && MainForm.StoreChipId())
        std::fprintf(stderr, "%s\n", AcceptedChipIdFileText().c_str());
    MainForm.Show(showCommand);
    return MainForm.RunMessageLoop();
}

}  // namespace
}  // namespace kalvane

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return kalvane::RunWin32Window(instance, showCommand);
}
