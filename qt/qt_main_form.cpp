/*
 * Forwards button clicks and window events to the form, whose CloseQuery decides whether a close
 * goes through.
 */
#include "qt/qt_main_form.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <utility>

namespace kalvane {

QtMainForm::QtMainForm(MessageBoxes& boxes, Startup startup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      controls_(this),
      form_(controls_, boxes, std::move(startup)) {
    connect(controls_.Button1, &QPushButton::clicked, this, [this] { form_.Button1Clicked(); });
    connect(controls_.Button2, &QPushButton::clicked, this, [this] { form_.Button2Clicked(); });
}

void QtMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // only shows made by the program reach the form.
    if (!event->spontaneous()) form_.Shown();
}

void QtMainForm::closeEvent(QCloseEvent* event) {
    // An ignored close event leaves the window open.
    if (form_.CloseQuery())
        event->accept();
    else
        event->ignore();
}

}  // namespace kalvane
