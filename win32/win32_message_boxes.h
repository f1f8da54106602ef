// The operator's boxes as MessageBoxW, owned by the thread's active window.
#pragma once

#include "app/message_boxes.h"

namespace kalvane {

class Win32MessageBoxes : public MessageBoxes {
public:
    void Beep() override;

protected:
    void ShowBox(const Box& box) override;
    bool AskBox(const Box& box) override;
};

}  // namespace kalvane
