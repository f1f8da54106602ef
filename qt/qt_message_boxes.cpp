#include "qt/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace kalvane {

void QtMessageBoxes::Show(BoxKind kind, const std::string& title, const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QMessageBox::Icon icon = kind == BoxKind::Error     ? QMessageBox::Critical
                                   : kind == BoxKind::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
    QMessageBox box(icon, QString::fromStdString(title), shown, QMessageBox::Ok);
    // Texts carry outside input (settings, device serials, paths): never
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - box.rect().center());
    }
    box.exec();
}

void QtMessageBoxes::Beep() {
    QApplication::beep();
}

}  // namespace kalvane
