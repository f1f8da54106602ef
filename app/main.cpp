// Program entry: the application object, the main window and the loop. The
// driver libraries are freed when the program ends (ftd2xxEx.h).
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/command_line.h"
#include "app/qt_message_boxes.h"
#include "app/startup_path.h"
#include "ftdi/chip_id.h"
#include "platform/paths.h"
#include "platform/regional_time.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    platform::AdoptRegionalTimeSettings();

    QtMessageBoxes boxes;
    TStartup startup;
    const std::optional<std::string> programPath =
        ProgramPathOrReport(platform::ProgramPath, argc > 0 ? argv[0] : "", boxes);
    if (!programPath) return 1;
    startup.programPath = *programPath;
#if defined(_WIN32)
    // Windows hands over one command line: split it by the program's rule.
    const std::vector<std::string> commandLine = SplitCommandLine(platform::CommandLineText());
    if (!commandLine.empty()) startup.parameters.assign(commandLine.begin() + 1, commandLine.end());
#else
    // The shell has already split the parameters; the application object
    // has taken its own options out of them.
    startup.parameters.assign(argv + 1, argv + argc);
#endif

    TMainForm MainForm(boxes, startup);
    if (!MainForm.DriverMissing() && MainForm.StoreChipId())
        std::fprintf(stderr, "%s\n", AcceptedChipIdFileText().c_str());
    MainForm.show();
    return QApplication::exec();
}
