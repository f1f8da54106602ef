// The yardstick for the tool's start-up time and memory: a bare Qt Widgets
// program that shows an empty window of the main window's size and waits,
// built with the same compiler, flags and Qt.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.setFixedSize(359, 123);
    window.show();
    return application.exec();
}
