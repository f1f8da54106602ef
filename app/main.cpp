// Program entry: the application object, the main window and the loop. The
// driver libraries are freed when the program ends (ftd2xxEx.h).
#include <QApplication>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/command_line.h"
#include "app/qt_arguments.h"
#include "app/qt_message_boxes.h"
#include "platform/paths.h"
#include "platform/regional_time.h"

int main(int argc, char** argv) {
    QtArguments qtArguments(argc > 0 ? argv[0] : nullptr);
    QApplication application(qtArguments.Count(), qtArguments.Values());
    platform::AdoptRegionalTimeSettings();

    TStartup startup;
    startup.programPath = platform::ProgramPath();
#if defined(_WIN32)
    // Windows hands over one command line: split it by the program's rule.
    const std::vector<std::string> commandLine = SplitCommandLine(platform::CommandLineText());
    if (!commandLine.empty()) startup.parameters.assign(commandLine.begin() + 1, commandLine.end());
#else
    // The shell has already split the parameters; all of them are the tool's.
    startup.parameters.assign(argv + 1, argv + argc);
#endif

    QtMessageBoxes boxes;
    TMainForm MainForm(boxes, startup);
    MainForm.show();
    return QApplication::exec();
}
