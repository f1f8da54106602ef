// Qt's own options on the command line change nothing: the application
// object is made from QtArguments, as the program makes it, while the
// command line holds -reverse, -style, -title and the like.
#include "qt/qt_arguments.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <iterator>
#include <string>
#include <vector>

#include "tests/qt/window_fixture.h"

namespace kalvane {

namespace {

const char* const kCommandLine[] = {"kalvane",       "-reverse", "-style",    "windows",   "-title", "X",
                                    "-qwindowtitle", "X",        "-geometry", "90x90+5+5", "-I",     "k.ini"};

}  // namespace

using QtOptionsTest = WindowTest;

TEST_F(QtOptionsTest, LeaveTheWindowAsDesigned) {
    const std::vector<std::string> parameters(std::begin(kCommandLine) + 1, std::end(kCommandLine));
    QtMainForm& window = Start(parameters);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::arguments().join(' ').toStdString(), "kalvane");
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(window.isRightToLeft());
    EXPECT_NE(QApplication::style()->name(), QStringLiteral("windows"));
    EXPECT_EQ(window.windowTitle().toStdString(), "Kalvane");
    EXPECT_EQ(window.size(), QSize(359, 123));
    // The tool's own rule still sees the whole command line.
    EXPECT_EQ(window.Form().IniFileName(), folder + "/k.ini");
}

int RunTests(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kalvane::QtArguments qtArguments(kCommandLine[0]);
    QApplication application(qtArguments.Count(), qtArguments.Values());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace kalvane

int main(int argc, char** argv) {
    return kalvane::RunTests(argc, argv);
}
