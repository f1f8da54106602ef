// Program entry: the application object, the main window and the loop. The
// driver libraries are freed when the program ends (ftd2xxEx.h).
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/startup_path.h"
#include "ftdi/chip_id.h"
#include "platform/paths.h"
#include "platform/regional_time.h"
#include "qt/qt_arguments.h"
#include "qt/qt_main_form.h"
#include "qt/qt_message_boxes.h"
#include "rules/command_line.h"

namespace kalvane {
namespace {

int RunQtWindow(int argc, char** argv) {
    QtArguments qtArguments(argc > 0 ? argv[0] : nullptr);
    QApplication application(qtArguments.Count(), qtArguments.Values());
    platform::AdoptRegionalTimeSettings();

    QtMessageBoxes boxes;
    Startup startup;
    const std::optional<std::string> programPath =
        ProgramPathOrReport(platform::ProgramPath, argc > 0 ? argv[0] : "", boxes);
    if (!programPath) return 1;
    startup.programPath = *programPath;
    if (const std::optional<std::string> commandLine = platform::UnsplitCommandLine()) {
        // Windows hands over one command line: split it by the program's rule.
        const std::vector<std::string> words = SplitCommandLine(*commandLine);
        if (!words.empty()) startup.parameters.assign(words.begin() + 1, words.end());
    } else {
        // The shell has already split the parameters; all of them are
        // the tool's.
        startup.parameters.assign(argv + 1, argv + argc);
    }

    QtMainForm MainForm(boxes, startup);
    if (!MainForm.DriverMissing() && MainForm.StoreChipId())
        std::fprintf(stderr, "%s\n", AcceptedChipIdFileText().c_str());
    MainForm.show();
    return QApplication::exec();
}

}  // namespace
}  // namespace kalvane

int main(int argc, char** argv) {
    return kalvane::RunQtWindow(argc, argv);
}
