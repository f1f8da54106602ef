// The main window on Qt: the widgets (QtFormControls) and the form that
// carries the logic (TMainForm) in one QWidget. The window's events reach
// the form's entry points; nothing else happens here.
#pragma once

#include <QWidget>

#include "app/Unit1.h"
#include "qt/qt_form_controls.h"

namespace kalvane {

class QtMainForm : public QWidget, public QtFormControls, public TMainForm {
    Q_OBJECT

public:
    // Builds the window and its controls, then runs the form's creation.
    // `boxes` must outlive the window.
    QtMainForm(MessageBoxes& boxes, Startup startup, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace kalvane
