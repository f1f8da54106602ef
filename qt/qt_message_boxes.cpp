#include "qt/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace kalvane {

namespace {

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
        case BoxKind::Error:
            return QMessageBox::Critical;
        case BoxKind::Warning:
            return QMessageBox::Warning;
        case BoxKind::Question:
            return QMessageBox::Question;
        case BoxKind::Information:
            break;
    }
    return QMessageBox::Information;
}

// Runs the box modal, centred on the screen; the button that closed it.
int RunCentred(QMessageBox& box) {
    // Texts carry outside input (settings, device serials, paths): never
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - box.rect().center());
    }
    return box.exec();
}

QString ShownText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

}  // namespace

void QtMessageBoxes::ShowBox(const Box& box) {
    QMessageBox dialog(IconOf(box.kind), QString::fromStdString(box.title), ShownText(box.text),
                       QMessageBox::Ok);
    RunCentred(dialog);
}

bool QtMessageBoxes::AskBox(const Box& box) {
    QMessageBox dialog(IconOf(box.kind), QString::fromStdString(box.title), ShownText(box.text),
                       QMessageBox::Yes | QMessageBox::No);
    // Enter or a held key must never say yes.
    dialog.setDefaultButton(QMessageBox::No);
    dialog.setEscapeButton(QMessageBox::No);
    return RunCentred(dialog) == QMessageBox::Yes;
}

void QtMessageBoxes::Beep() {
    QApplication::beep();
}

}  // namespace kalvane
