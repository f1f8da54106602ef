// Program entry: the application object, the main window and the loop. The
// driver libraries are freed when the program ends (ftd2xxEx.h).
#include <QApplication>
#include <optional>
#include <string>
#include <vector>

#include "app/startup_path.h"
#include "platform/regional_time.h"
#include "qt/qt_arguments.h"
#include "qt/qt_main_form.h"
#include "qt/qt_message_boxes.h"

namespace kalvane {
namespace {

int RunQtWindow(int argc, char** argv) {
    QtArguments qtArguments(argc > 0 ? argv[0] : nullptr);
    QApplication application(qtArguments.Count(), qtArguments.Values());
    platform::AdoptRegionalTimeSettings();

    QtMessageBoxes boxes;
    const std::vector<std::string> shellParameters =
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    const std::optional<Startup> startup = WindowStartup(argc > 0 ? argv[0] : "", shellParameters, boxes);
    if (!startup) return 1;
    QtMainForm MainForm(boxes, *startup);
    AnnounceAcceptedChipIdFile(MainForm.Form());
    MainForm.show();
    return QApplication::exec();
}

}  // namespace
}  // namespace kalvane

int main(int argc, char** argv) {
    return kalvane::RunQtWindow(argc, argv);
}
