// "SaveInfo()" of the window (Qt's offscreen platform) through the
// libftdi1-based D2XX library, loaded by name from LD_LIBRARY_PATH, on the
// emulated FT232R: each failure shows its status in the error box, writes
// no log line and leaves no image with the serial on the chip.
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "qt/qt_main_form.h"
#include "emulated_chip.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"
#include "tests/app/recording_boxes.h"

namespace {

struct FaultCase {
    const char* name;
    WriteFault fault;
    unsigned nth;
    const char* description;
    const char* status;
};

// Test names show the case's name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowOnEmulatedChip : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        emulator_ = &test_support::FreshEmulatedChip();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override {
        form_.reset();
        std::filesystem::current_path(previous_);
    }

    QtMainForm& Start(const std::string& description) {
        std::ofstream(folder_.File("kalvane.ini"), std::ios::binary)
            << "[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=" << description
            << "\nMaxPower=150\n";
        TStartup startup;
        startup.programPath = folder_.File("kalvane");
        startup.parameters = {"-I", folder_.File("kalvane.ini")};
        form_ = std::make_unique<QtMainForm>(boxes_, startup);
        return *form_;
    }

    std::string StoredSerial() const {
        return platform::ProfileReader(folder_.File("kalvane.ini")).ReadString("Serial", "SN", "<absent>");
    }

    test_support::TempDir folder_;
    std::filesystem::path previous_;
    Ft232rEmulator* emulator_ = nullptr;
    RecordingBoxes boxes_;
    std::unique_ptr<QtMainForm> form_;
};

TEST_F(WindowOnEmulatedChip, SaveInfoProgramsTheChipAndAdvancesTheCounter) {
    Start("Demo").Button2->click();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(StoredSerial(), "J2000002");
    EXPECT_EQ(ftdi_bench::DecodeImage(test_support::EmulatedImage()).contents.serialNumber, "J2000001");
}

TEST_P(WindowOnEmulatedChip, FailedProgrammingShowsItsStatusAndKeepsTheCounter) {
    const FaultCase& c = GetParam();
    emulator_->ArmWriteFault(c.fault, c.nth);
    Start(c.description).Button2->click();
    EXPECT_EQ(boxes_.Texts(),
              std::vector<std::string>{std::string("Programování EEPROM se nepovedlo!\r\nChyba číslo ") +
                                       c.status + "."});
    // The next serial was reserved before programming: the failed one is
    // never given to another device.
    EXPECT_EQ(StoredSerial(), "J2000002");
    EXPECT_FALSE(std::filesystem::exists(folder_.File("production.log")));
    EXPECT_NE(ftdi_bench::DecodeImage(test_support::EmulatedImage()).contents.serialNumber, "J2000001");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WindowOnEmulatedChip,
    ::testing::Values(FaultCase{"StringsTooLong", WriteFault::None, 0,
                                "A description that is far too long for it", "FT_OTHER_ERROR"},
                      FaultCase{"UsbErrorOn17thWrite", WriteFault::Stall, 17, "Demo board", "FT_IO_ERROR"},
                      FaultCase{"ChipDropsOffTheBus", WriteFault::DropOffBus, 9, "Demo board", "FT_IO_ERROR"},
                      FaultCase{"ReadBackMismatch", WriteFault::WrongValue, 4, "Demo board",
                                "FT_EEPROM_WRITE_FAILED"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
