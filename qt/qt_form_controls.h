// The Qt widgets of the main window, as TMainForm's controls: builds them on
// the window it is given (layout, fonts, tab order, the counter's validator)
// and implements FormControls on them.
#pragma once

#include <QString>
#include <string>

#include "app/form_controls.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kalvane {

class QtFormControls : public FormControls {
public:
    // Builds the controls as children of `window` and sets the window's
    // title, size and font. `window` must outlive this object.
    explicit QtFormControls(QWidget* window);
    // The widgets belong to the window: one set of controls per window.
    QtFormControls(const QtFormControls&) = delete;
    QtFormControls& operator=(const QtFormControls&) = delete;

    std::string CounterText() const override;
    void SetCounterText(const std::string& counterText) override;
    void SetCounterEnabled(bool enabled) override;
    void SetLabelText(FormLabel label, const std::string& text) override;
    void SetLabelEnabled(FormLabel label, bool enabled) override;
    void SetLabelRole(FormLabel label, LabelRole role) override;
    void CloseLater() override;

    // Controls, named as in the window's design.
    QFrame* Panel1;
    QPushButton* Button1;  // "ReadInfo()"
    QLineEdit* SerNum;
    QLabel* Label1;
    QPushButton* Button2;  // "SaveInfo()"
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;

private:
    QLabel* LabelOf(FormLabel label) const;

    QWidget* window_;
    // The counter's bytes as last set, and the text shown for them: while
    // SerNum still shows that text, the bytes are the counter, so that a
    // byte without a character in code page 1250 is never lost.
    std::string counterBytes_;
    QString counterShown_;
};

}  // namespace kalvane
