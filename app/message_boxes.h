// The operator's message boxes behind one small interface, so that tests can
// see every box's kind, title and text in the order they were shown.
#pragma once

#include <string>

namespace kalvane {

enum class BoxKind { Error, Warning, Information };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // Shows a modal box with the icon of `kind`, the title, the text (UTF-8;
    // "\r\n" breaks lines) and a single OK button, and returns when the
    // operator has closed it.
    virtual void Show(BoxKind kind, const std::string& title, const std::string& text) = 0;

    // The error sound that comes before some error boxes.
    virtual void Beep() = 0;
};

// The titles of the ordinary kinds of box.
inline const char* const kErrorTitle = "Error";
inline const char* const kWarningTitle = "Warning";
inline const char* const kInformationTitle = "Information";

}  // namespace kalvane
