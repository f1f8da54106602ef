// What the Qt window's counter box itself does with the operator's input;
// the clicks themselves are TMainForm's, tested in tests/app.
#include <QLineEdit>

#include "tests/qt/window_fixture.h"

namespace kalvane {

class DeviceOperationsTest : public WindowTest {};

// Typed or pasted, a line break, TAB or other control character does not get
// into the edit box at all.
TEST_F(DeviceOperationsTest, ControlCharactersCannotBeTypedIntoTheCounter) {
    WriteSettings("[Serial]\r\nPrefix=J2\r\nSN=J2000042\r\n");
    Start();
    QLineEdit* serNum = form->Controls().SerNum;
    serNum->clear();
    serNum->insert(QStringLiteral("43\n"));
    serNum->insert(QStringLiteral("\t"));
    EXPECT_EQ(SerNumText(), "");
    serNum->insert(QStringLiteral("43"));
    EXPECT_EQ(SerNumText(), "43");
}

}  // namespace kalvane
