// The controls TMainForm shows its state in, behind one small interface, so
// that one form serves every front: the Qt window, a native Windows window
// and the command line each implement it. The form calls it only from the
// thread that runs its handlers, and never expects an answer from the
// operator through it: boxes go through MessageBoxes.
#pragma once

#include <string>

namespace kalvane {

// The window's four labels, named as in its design: the serial caption
// ("Sériové číslo: <prefix>"), the next serial, the description (or the
// warning that there is none) and the free user area after a programming.
enum class FormLabel { Label1, Label2, Label3, Label4 };

// How a label is drawn: in the window's text colour, or as the warning
// (red and larger) that the description is missing.
enum class LabelRole { Normal, Warning };

class FormControls {
public:
    virtual ~FormControls() = default;

    // The counter edit box, SerNum. Its text is code page 1250 bytes end to
    // end: CounterText gives back what SetCounterText put in, byte for byte
    // (bytes that have no character in the code page included), until the
    // operator edits it; an edited text is the operator's characters in code
    // page 1250.
    virtual std::string CounterText() const = 0;
    virtual void SetCounterText(const std::string& counterText) = 0;
    virtual void SetCounterEnabled(bool enabled) = 0;

    // A label's text (UTF-8, shown as plain text), whether it is enabled
    // (a disabled label is drawn grey), and its role. A label whose size
    // follows its text (Label3, Label4) resizes itself.
    virtual void SetLabelText(FormLabel label, const std::string& text) = 0;
    virtual void SetLabelEnabled(FormLabel label, bool enabled) = 0;
    virtual void SetLabelRole(FormLabel label, LabelRole role) = 0;

    // Asks the front to close the window through its ordinary close path
    // once the event being handled is over (never from inside it).
    virtual void CloseLater() = 0;
};

}  // namespace kalvane
