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

void QtMessageBoxes::ShowBox(const Box& shown) {
    QMessageBox box(IconOf(shown.kind), QString::fromStdString(shown.title), ShownText(shown.text),
                    QMessageBox::Ok);
    RunCentred(box);
}

bool QtMessageBoxes::AskBox(const Box& asked) {
    QMessageBox box(IconOf(asked.kind), QString::fromStdString(asked.title), ShownText(asked.text),
                    QMessageBox::Yes | QMessageBox::No);
    // Enter or a held key must never say yes.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return RunCentred(box) == QMessageBox::Yes;
}

void QtMessageBoxes::Beep() {
    QApplication::beep();
}

}  // namespace kalvane
