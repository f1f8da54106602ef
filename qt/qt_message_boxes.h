// Message boxes as modal QMessageBox dialogs, centred on the screen.
#pragma once

#include "app/message_boxes.h"

namespace kalvane {

class QtMessageBoxes : public MessageBoxes {
public:
    void Beep() override;

protected:
    void ShowBox(const Box& box) override;
    bool AskBox(const Box& box) override;
};

}  // namespace kalvane
