// Program entry: the application object, the main window and the loop. The
// driver libraries are freed when the program ends (ftd2xxEx.h).
#include <QApplication>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/qt_message_boxes.h"
#include "platform/paths.h"
#include "platform/regional_time.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    platform::AdoptRegionalTimeSettings();

    // The shell has already split the parameters; the application object
    // has taken its own options out of them.
    TStartup startup;
    startup.programPath = platform::ProgramPath();
    startup.parameters.assign(argv + 1, argv + argc);

    QtMessageBoxes boxes;
    TMainForm MainForm(boxes, startup);
    MainForm.show();
    return application.exec();
}
