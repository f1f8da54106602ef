// Message boxes as modal QMessageBox dialogs, centred on the screen.
#pragma once

#include "app/message_boxes.h"

namespace kalvane {

class QtMessageBoxes : public MessageBoxes {
public:
    void Show(BoxKind kind, const std::string& title, const std::string& text) override;
    void Beep() override;
};

}  // namespace kalvane
