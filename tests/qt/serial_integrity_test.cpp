// One serial, one device, as far as the Qt window's own keys go: a held key
// clicks once. What the form does with each click is tested in tests/app.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "tests/qt/window_fixture.h"

namespace kalvane {

class SerialIntegrityTest : public WindowTest {};

// A held key repeats its presses; only the first one clicks.
TEST_F(SerialIntegrityTest, AHeldKeyClicksOnce) {
    Attach();
    WriteSettings(
        "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=prod.log\r\n[USB]\r\nDescription=Widget\r\n"
        "SpecialOptions=\r\n");
    Start();
    boxes.Clear();
    form->show();
    form->Controls().Button2->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        for (int repeat = 0; repeat < 30; ++repeat) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(form->Controls().Button2, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(form->Controls().Button2, &release);
        }
    }
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->Controls().Button2, &press);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
}

}  // namespace kalvane
