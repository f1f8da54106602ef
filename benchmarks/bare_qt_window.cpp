// The yardstick for the tool's start-up time and memory: a bare Qt Widgets
// program that shows an empty window of the main window's size and waits,
// built with the same compiler, flags and Qt. With --label the window holds
// one line of text, so that the yardstick also pays for the font set-up
// (fontconfig and the first font file) that every window with text needs.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.setFixedSize(359, 123);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) new QLabel(QStringLiteral("Text"), &window);
    window.show();
    return QApplication::exec();
}
