// Message boxes that record every box and beep in order instead of showing
// them, for the window tests. A question is answered by `answer` (No unless
// a test says otherwise).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/message_boxes.h"

namespace kalvane {

using RecordedBox = Box;

class RecordingBoxes : public MessageBoxes {
public:
    void Beep() override { events.emplace_back("beep"); }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes) texts.push_back(box.text);
        return texts;
    }
    std::vector<Notice> Notices() const {
        std::vector<Notice> notices;
        for (const RecordedBox& box : boxes) notices.push_back(box.notice);
        return notices;
    }
    void Clear() {
        boxes.clear();
        events.clear();
    }

    std::function<void(const std::string& text)> onShow;  // called as a box comes up
    bool answer = false;                                  // the answer to every question
    std::vector<RecordedBox> boxes;
    std::vector<std::string> events;  // "beep", "box:<text>" and "ask:<text>" in order

protected:
    void ShowBox(const Box& box) override {
        boxes.push_back(box);
        events.push_back("box:" + box.text);
        if (onShow) onShow(box.text);
    }
    bool AskBox(const Box& box) override {
        boxes.push_back(box);
        events.push_back("ask:" + box.text);
        if (onShow) onShow(box.text);
        return answer;
    }
};

}  // namespace kalvane
