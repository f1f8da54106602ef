// The operator's message boxes behind one small interface. The form names a
// Notice and its arguments; the box's kind, title and text come from the one
// table (notices.h), so a front or a test can go by the Notice and show the
// text as it stands.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/notices.h"

namespace kalvane {

// One box as a front shows it.
struct Box {
    Notice notice;
    BoxKind kind;
    std::string title;
    std::string text;                    // UTF-8; "\r\n" breaks lines
    std::vector<std::string> arguments;  // the notice's arguments, as the text carries them
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // Shows the notice's modal box with a single OK button and returns when
    // the operator has closed it.
    void Show(Notice notice, std::vector<std::string> arguments = {}) {
        ShowBox(MakeBox(notice, std::move(arguments)));
    }

    // Asks the notice's question with Yes and No buttons, No the default:
    // true only for an explicit Yes.
    bool Ask(Notice notice, std::vector<std::string> arguments = {}) {
        return AskBox(MakeBox(notice, std::move(arguments)));
    }

    // The error sound that comes before some error boxes.
    virtual void Beep() = 0;

    // False where no operator answers a question (the command line), so
    // that Ask always gives No: the form asks there only what it must
    // refuse without a Yes, and reports the rest.
    virtual bool AnswersQuestions() const { return true; }

protected:
    virtual void ShowBox(const Box& box) = 0;
    virtual bool AskBox(const Box& box) = 0;

private:
    static Box MakeBox(Notice notice, std::vector<std::string> arguments) {
        const Message message{notice, std::move(arguments)};
        return Box{notice, KindOf(notice), TitleOf(message), TextOf(message), message.arguments};
    }
};

}  // namespace kalvane
