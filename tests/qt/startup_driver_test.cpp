// Start-up when the D2XX library cannot be bound. Each test runs in its own
// process whose LD_LIBRARY_PATH names the library that it is about (see
// CMakeLists.txt): none at all, or a variant that lacks some names.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "ftdi/ftd2xxEx.h"
#include "tests/qt/window_fixture.h"

namespace kalvane {

using StartupDriverTest = WindowTest;

// Run without the library, and with one that lacks FT_W32_WaitCommEvent.
TEST_F(StartupDriverTest, WithoutUsableDriverTheWindowVanishesSilently) {
    WriteSettings("[USB]\nSpecialOptions=FOO\n");
    const std::string before = ReadFile(settingsPath);
    QtMainForm& window = Start();
    EXPECT_TRUE(window.Form().DriverMissing());
    EXPECT_EQ(Ftd2xxHandle(), NOT_LOADED);
    window.show();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(ReadFile(settingsPath), before);
    EXPECT_EQ(window.Form().IniFileName(), "");
    EXPECT_EQ(AttachedDeviceCount(), 0u);
}

// Run with the library that lacks only the two device-info names.
TEST_F(StartupDriverTest, WithoutDeviceInfoListTheDriverStillBinds) {
    WriteSettings("[Serial]\nSN=J2000001\n[USB]\nDescription=x\n");
    Attach();
    QtMainForm& window = Start();
    EXPECT_FALSE(window.Form().DriverMissing());
    EXPECT_EQ(FT_CreateDeviceInfoList, nullptr);
    EXPECT_EQ(FT_GetDeviceInfoList, nullptr);
    EXPECT_EQ(AttachedDeviceCount(), 1u);
    EXPECT_EQ(window.Form().Prefix(), "J2");
}

}  // namespace kalvane
