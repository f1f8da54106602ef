// Message boxes that record every box and beep in order instead of showing
// them, for the window tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/message_boxes.h"

namespace kalvane {

struct RecordedBox {
    BoxKind kind;
    std::string title;
    std::string text;
};

class RecordingBoxes : public MessageBoxes {
public:
    void Show(BoxKind kind, const std::string& title, const std::string& text) override {
        boxes.push_back({kind, title, text});
        events.push_back("box:" + text);
        if (onShow) onShow(text);
    }
    void Beep() override { events.emplace_back("beep"); }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes) texts.push_back(box.text);
        return texts;
    }
    void Clear() {
        boxes.clear();
        events.clear();
    }

    std::function<void(const std::string& text)> onShow;  // called as a box comes up
    std::vector<RecordedBox> boxes;
    std::vector<std::string> events;  // "beep" and "box:<text>" in order
};

}  // namespace kalvane
