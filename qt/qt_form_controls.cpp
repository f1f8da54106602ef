#include "qt/qt_form_controls.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QWidget>

#include "app/form_layout.h"
#include "platform/code_page.h"

namespace kalvane {

namespace {

// A label that shows its text as it stands, never as rich text.
// Labels are painted in the window-text colour; under the button-face
// background Qt would otherwise take the button-text colour.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

// Swallows the key events that a held key repeats: a held Enter or Space
// clicks a button once, however long it is held.
class AutoRepeatFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (keyEvent && static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
        return QObject::eventFilter(watched, event);
    }
};

// Puts `widget` at its place in the layout.
void Place(QWidget* widget, const form_layout::Place& place) {
    widget->setGeometry(place.x, place.y, place.width, place.height);
}

QFont ArialBold(int points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    font.setBold(true);
    return font;
}

}  // namespace

QtFormControls::QtFormControls(QWidget* window) : window_(window) {
    window->setObjectName(QStringLiteral("MainForm"));
    window->setWindowTitle(QStringLiteral("Kalvane"));
    window->setFixedSize(form_layout::kClientWidth, form_layout::kClientHeight);
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPointSize(8);
    window->setFont(windowFont);

    Panel1 = new QFrame(window);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 0, form_layout::kClientWidth, form_layout::kClientHeight);

    Button1 = new QPushButton(QStringLiteral("ReadInfo()"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Place(Button1, form_layout::kButton1);
    Button1->setFont(ArialBold(9));

    Button2 = new QPushButton(QStringLiteral("SaveInfo()"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Place(Button2, form_layout::kButton2);
    Button2->setFont(ArialBold(9));

    SerNum = new QLineEdit(Panel1);
    SerNum->setObjectName(QStringLiteral("SerNum"));
    Place(SerNum, form_layout::kSerNum);
    // Typing or pasting a control character (a line break or TAB from a
    // copied cell) is refused at input; the click checks the serial again,
    // since ReadInfo() may bring any text.
    SerNum->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^\\x{00}-\\x{1F}\\x{7F}]*")), SerNum));

    Label1 = PlainLabel(QStringLiteral("Sériové číslo:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Place(Label1, form_layout::kLabel1);
    Label1->setFont(ArialBold(9));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Label2 = PlainLabel(QString(), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Place(Label2, form_layout::kLabel2);
    Label2->setFont(ArialBold(9));
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Label3 = PlainLabel(QString(), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Place(Label3, form_layout::kLabel3);
    Label3->setFont(ArialBold(9));

    Label4 = PlainLabel(QString(), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Place(Label4, form_layout::kLabel4);
    QFont italic(QStringLiteral("Arial"));
    italic.setPointSize(8);
    italic.setItalic(true);
    Label4->setFont(italic);

    // Enter as well as Space clicks the focused button, as on the original
    // platform; outside a dialog Qt gives Enter only to auto-default buttons.
    Button1->setAutoDefault(true);
    Button2->setAutoDefault(true);
    auto* autoRepeatFilter = new AutoRepeatFilter(Button1);
    Button1->installEventFilter(autoRepeatFilter);
    Button2->installEventFilter(autoRepeatFilter);

    // Tab order "SaveInfo()", SerNum, "ReadInfo()"; the first of them takes
    // the focus when the window becomes active.
    QWidget::setTabOrder(Button2, SerNum);
    QWidget::setTabOrder(SerNum, Button1);
    Button2->setFocus(Qt::OtherFocusReason);
}

std::string QtFormControls::CounterText() const {
    if (SerNum->text() == counterShown_) return counterBytes_;
    return platform::Utf8ToCp1250(SerNum->text().toStdString());
}

void QtFormControls::SetCounterText(const std::string& counterText) {
    counterBytes_ = counterText;
    counterShown_ = QString::fromStdString(platform::Cp1250ToUtf8(counterText));
    SerNum->setText(counterShown_);
}

void QtFormControls::SetCounterEnabled(bool enabled) {
    SerNum->setEnabled(enabled);
}

QLabel* QtFormControls::LabelOf(FormLabel label) const {
    switch (label) {
        case FormLabel::Label1:
            return Label1;
        case FormLabel::Label2:
            return Label2;
        case FormLabel::Label3:
            return Label3;
        case FormLabel::Label4:
            return Label4;
    }
    return Label1;
}

void QtFormControls::SetLabelText(FormLabel label, const std::string& text) {
    QLabel* shown = LabelOf(label);
    shown->setText(QString::fromStdString(text));
    if (label == FormLabel::Label3 || label == FormLabel::Label4) shown->adjustSize();
}

void QtFormControls::SetLabelEnabled(FormLabel label, bool enabled) {
    LabelOf(label)->setEnabled(enabled);
}

void QtFormControls::SetLabelRole(FormLabel label, LabelRole role) {
    QLabel* shown = LabelOf(label);
    QPalette palette = shown->palette();
    QFont font = shown->font();
    if (role == LabelRole::Warning) {
        palette.setColor(QPalette::WindowText, Qt::red);
        font.setPointSize(12);
    } else {
        palette.setColor(QPalette::WindowText, window_->palette().color(QPalette::WindowText));
        font.setPointSize(8);
    }
    shown->setPalette(palette);
    shown->setFont(font);
    shown->adjustSize();
}

void QtFormControls::CloseLater() {
    QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace kalvane
