// The main window on Qt: the widgets (QtFormControls) and the form that
// carries the logic (TMainForm), held as members in the order they must be
// built. The window's events reach the form's entry points; nothing else
// happens here.
#pragma once

#include <QWidget>

#include "app/Unit1.h"
#include "qt/qt_form_controls.h"

namespace kalvane {

class QtMainForm : public QWidget {
    Q_OBJECT

public:
    // Builds the window and its controls, then runs the form's creation.
    // `boxes` must outlive the window.
    QtMainForm(MessageBoxes& boxes, Startup startup, QWidget* parent = nullptr);

    TMainForm& Form() { return form_; }
    const TMainForm& Form() const { return form_; }
    QtFormControls& Controls() { return controls_; }
    const QtFormControls& Controls() const { return controls_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Declared, and so built, before the form: the form shows its state in
    // them from its creation on. The form goes first at the end, and both go
    // before the QWidget base deletes the widgets they point to.
    QtFormControls controls_;
    TMainForm form_;
};

}  // namespace kalvane
