// The operator's boxes as MessageBoxW, owned by the thread's active window.
#pragma once

#include "app/message_boxes.h"

namespace kalvane {

class Win32MessageBoxes : public MessageBoxes {
public:
    void Show(BoxKind kind, const std::string& title, const std::string& text) override;
    void Beep() override;
};

}  // namespace kalvane
