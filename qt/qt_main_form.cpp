#include "qt/qt_main_form.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QShowEvent>

namespace kalvane {

QtMainForm::QtMainForm(MessageBoxes& boxes, Startup startup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      QtFormControls(this),
      TMainForm(static_cast<QtFormControls&>(*this), boxes, std::move(startup)) {
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Clicked(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Clicked(); });
}

void QtMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Shown();
}

void QtMainForm::closeEvent(QCloseEvent* event) {
    if (CloseQuery())
        event->accept();
    else
        event->ignore();
}

}  // namespace kalvane
