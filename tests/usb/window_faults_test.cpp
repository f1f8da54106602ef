// "SaveInfo()" of the window (Qt's offscreen platform) through the
// libftdi1-based D2XX library, loaded by name from LD_LIBRARY_PATH, on the
// emulated FT232R, as a genuine chip, as a clone and as the two chips that
// fail silently: each failure shows its status in the error box, writes no
// log line and leaves no image with the serial on the chip; the next click
// repairs the chip, on every family. Texts the chip does not take are
// refused before the chip is written or a serial used.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "eeprom/chip_family.h"
#include "eeprom/family_image.h"
#include "emulated_chip.h"
#include "platform/profile.h"
#include "qt/qt_main_form.h"
#include "tests/app/recording_boxes.h"
#include "tests/eeprom/family_cases.h"
#include "tests/support/temp_dir.h"

namespace kalvane {

namespace {

const std::string kFailureBox = "Programování EEPROM se nepovedlo!\r\nChyba číslo ";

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

// A window on a settings file of its own in a folder of its own.
class WindowOnEmulatedChip : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override {
        form_.reset();
        std::filesystem::current_path(previous_);
    }

    QtMainForm& Start(const std::string& description) {
        form_.reset();
        boxes_.Clear();
        std::filesystem::remove(folder_.File("production.log"));
        std::ofstream(folder_.File("kalvane.ini"), std::ios::binary)
            << "[Serial]\nPrefix=J2\nSN=J2000001\nLogFile=production.log\n[USB]\nDescription=" << description
            << "\nMaxPower=150\n";
        Startup startup;
        startup.programPath = folder_.File("kalvane");
        startup.parameters = {"-I", folder_.File("kalvane.ini")};
        form_ = std::make_unique<QtMainForm>(boxes_, startup);
        return *form_;
    }

    std::string StoredSerial() const {
        return platform::ProfileReader(folder_.File("kalvane.ini")).ReadString("Serial", "SN", "<absent>");
    }

    std::vector<std::string> LogLines() const {
        std::ifstream log(folder_.File("production.log"), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    test_support::TempDir folder_;
    std::filesystem::path previous_;
    RecordingBoxes boxes_;
    std::unique_ptr<QtMainForm> form_;
};

// True when the chip in use shows `serial`: its image holds it with a
// checksum that matches (a genuine chip ignores any other image).
bool ChipCarries(const std::string& serial) {
    const eeprom::DecodedImage decoded = eeprom::DecodeImage(test_support::EmulatedImage());
    return decoded.state == eeprom::ImageState::Programmed && decoded.checksumOk &&
           decoded.contents.serialNumber == serial;
}

class WindowOnEachModel : public WindowOnEmulatedChip, public ::testing::WithParamInterface<ChipModel> {};

TEST_P(WindowOnEachModel, SaveInfoProgramsTheChipAndGivesItsSerialPortBack) {
    Ft232rEmulator& emulator = test_support::FreshEmulatedChip(GetParam());
    Start("Demo");
    EXPECT_TRUE(test_support::SerialDriverBoundInSysfs());
    form_->Controls().Button2->click();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(StoredSerial(), "J2000002");
    EXPECT_TRUE(ChipCarries("J2000001"));
    EXPECT_TRUE(test_support::SerialDriverBoundInSysfs());
    EXPECT_EQ(emulator.Latency(), 16);
}

INSTANTIATE_TEST_SUITE_P(Models, WindowOnEachModel, ::testing::Values(ChipModel::Genuine, ChipModel::Clone),
                         [](const ::testing::TestParamInfo<ChipModel>& info) {
                             return std::string(test_support::ModelName(info.param));
                         });

// An FT2232H, listed by the library once per channel, is the one device
// attached: the window programs it through channel A, keeping its own bytes.
TEST_F(WindowOnEmulatedChip, SaveInfoProgramsADualPortChip) {
    const ChipProfile profile{FT_DEVICE_2232H, 64};
    const eeprom::ChipFamily& family = *eeprom::FamilyOfType(profile.type);
    eeprom::FamilyImage memory(128, 0x5A);
    eeprom::EepromContents maker;
    maker.vendorId = 0x0403;
    maker.productId = family.productId;
    maker.manufacturer = "FTDI";
    maker.description = "Board";
    maker.serialNumber = "FT000001";
    memory = eeprom::ProgramFamilyImage(family, memory, maker);
    test_support::FreshEmulatedFamilyChip(profile, memory);
    Start("Demo board").Controls().Button2->click();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Programování OK"});
    const eeprom::FamilyImage after = test_support::EmulatedImageBytes();
    const eeprom::DecodedImage decoded = eeprom::DecodeFamilyImage(family, after);
    EXPECT_TRUE(decoded.checksumOk);
    EXPECT_EQ(decoded.contents.serialNumber, "J2000001");
    EXPECT_EQ(after[family.eepromTypeByte], 0x5A) << "the EEPROM type stays as read";
    EXPECT_EQ(StoredSerial(), "J2000002");
    EXPECT_EQ(LogLines().size(), 1u);
}

class WindowFaults : public WindowOnEmulatedChip,
                     public ::testing::WithParamInterface<std::tuple<FaultCase, ChipModel>> {};

TEST_P(WindowFaults, FailedProgrammingShowsItsStatusAndUsesUpItsSerial) {
    const FaultCase& c = std::get<FaultCase>(GetParam());
    Ft232rEmulator& emulator = test_support::FreshEmulatedChip(std::get<ChipModel>(GetParam()));
    emulator.ArmWriteFault(c.fault, c.nth);
    Start(c.description).Controls().Button2->click();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{kFailureBox + c.status + "."});
    // The next serial was reserved before programming and the window moves
    // on to it: the failed one is never given to another device.
    EXPECT_EQ(StoredSerial(), "J2000002");
    EXPECT_EQ(form_->Controls().SerNum->text().toStdString(), "000002");
    EXPECT_TRUE(LogLines().empty());
    EXPECT_FALSE(ChipCarries("J2000001"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WindowFaults,
    ::testing::Combine(::testing::Values(FaultCase{"UsbErrorOn17thWrite", WriteFault::Stall, 17, "Demo board",
                                                   "FT_IO_ERROR"},
                                         FaultCase{"ChipDropsOffTheBus", WriteFault::DropOffBus, 9,
                                                   "Demo board", "FT_IO_ERROR"},
                                         FaultCase{"ReadBackMismatch", WriteFault::WrongValue, 4,
                                                   "Demo board", "FT_EEPROM_WRITE_FAILED"}),
                       ::testing::Values(ChipModel::Genuine, ChipModel::Clone)),
    [](const ::testing::TestParamInfo<std::tuple<FaultCase, ChipModel>>& info) {
        return std::string(std::get<FaultCase>(info.param).name) +
               test_support::ModelName(std::get<ChipModel>(info.param));
    });

// Texts that no chip of the board's family takes are refused before a
// serial is reserved: the chip is never written, the counter stays.
TEST_F(WindowOnEmulatedChip, TextsTheChipDoesNotTakeAreRefusedBeforeASerialIsUsed) {
    const struct {
        const char* description;
        Notice notice;
    } cases[] = {{"A description that is far too long for it", Notice::TextsOver40},
                 {"Thirty-five characters of a product", Notice::TextsOverChip}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Ft232rEmulator& emulator = test_support::FreshEmulatedChip(ChipModel::Genuine);
        const eeprom::EepromImage before = test_support::EmulatedImage();
        Start(c.description).Controls().Button2->click();
        EXPECT_EQ(boxes_.Notices(), std::vector<Notice>{c.notice});
        EXPECT_EQ(StoredSerial(), "J2000001");
        EXPECT_TRUE(LogLines().empty());
        EXPECT_EQ(emulator.EepromWrites(), 0u);
        EXPECT_EQ(test_support::EmulatedImage(), before);
    }
}

class WindowOnEachFamily : public WindowOnEmulatedChip,
                           public ::testing::WithParamInterface<family_cases::FamilyCase> {};

// A chip of a later family whose programming is cut short (it leaves the bus
// at the tenth write): the click fails and uses up its serial; re-plugged,
// the chip holds the line's configuration cut short, which the next click
// programs over, and the chip carries the next serial.
TEST_P(WindowOnEachFamily, ACutShortWriteIsRepairedByTheNextClick) {
    const family_cases::FamilyCase& c = GetParam();
    const eeprom::ChipFamily& family = family_cases::FamilyOf(c.type);
    Ft232rEmulator& emulator = test_support::FreshEmulatedFamilyChip(
        {c.type, c.eepromWords}, family_cases::InitialMemory(c.type, c.eepromWords));
    emulator.ArmWriteFault(WriteFault::DropOffBus, 10);
    Start("Demo board").Controls().Button2->click();
    ASSERT_EQ(boxes_.Texts(), std::vector<std::string>{kFailureBox + "FT_IO_ERROR."});
    EXPECT_EQ(StoredSerial(), "J2000002");
    emulator.Replug();
    const auto decoded = [&] {
        eeprom::FamilyImage image = test_support::EmulatedImageBytes();
        image.resize(family_cases::ImageBytes(c.eepromWords));
        return eeprom::DecodeFamilyImage(family, image);
    };
    EXPECT_FALSE(decoded().checksumOk) << "the write was cut short";

    boxes_.Clear();
    form_->Controls().Button2->click();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_TRUE(decoded().checksumOk);
    EXPECT_EQ(decoded().contents.serialNumber, "J2000002");
    EXPECT_EQ(StoredSerial(), "J2000003");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 9), "J2000002\t");
}

INSTANTIATE_TEST_SUITE_P(Families, WindowOnEachFamily, ::testing::ValuesIn(family_cases::kFamilyCases),
                         [](const ::testing::TestParamInfo<family_cases::FamilyCase>& info) {
                             return std::string(info.param.name);
                         });

class WindowOnFailingChip : public WindowOnEmulatedChip, public ::testing::WithParamInterface<ChipModel> {};

// A chip that takes every write as accepted but does not hold it: the
// read-back shows the failure, the serial is used up and nothing is logged.
TEST_P(WindowOnFailingChip, ShowsWriteFailedAndUsesUpTheSerial) {
    test_support::FreshEmulatedChip(GetParam());
    Start("Demo board").Controls().Button2->click();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{kFailureBox + "FT_EEPROM_WRITE_FAILED."});
    EXPECT_EQ(StoredSerial(), "J2000002");
    EXPECT_TRUE(LogLines().empty());
    EXPECT_FALSE(ChipCarries("J2000001"));
}

INSTANTIATE_TEST_SUITE_P(Models, WindowOnFailingChip,
                         ::testing::Values(ChipModel::IgnoresWrites, ChipModel::AndsWrites),
                         [](const ::testing::TestParamInfo<ChipModel>& info) {
                             return std::string(test_support::ModelName(info.param));
                         });

class FaultAtEveryWrite : public WindowOnEmulatedChip, public ::testing::WithParamInterface<FaultCase> {};

// On a genuine chip as the factory ships it, the fault hits each write of
// the programming in turn, from the first to the last. Each time the click
// shows an error, the chip is re-plugged (as the operator would after a
// chip that left the bus) and shows neither the serial nor a half identity,
// and the next click programs over what was left: the chip carries the
// serial of the log's one line, the one after the serial the failure used up.
TEST_P(FaultAtEveryWrite, EndsInAnErrorAndTheNextClickRepairsTheChip) {
    const FaultCase& c = GetParam();
    unsigned position = 1;
    for (;; ++position) {
        SCOPED_TRACE("fault at write " + std::to_string(position));
        Ft232rEmulator& emulator = test_support::FreshEmulatedChip(ChipModel::Genuine);
        emulator.ArmWriteFault(c.fault, position);
        Start(c.description).Controls().Button2->click();
        if (boxes_.Texts() == std::vector<std::string>{"Programování OK"}) break;  // past the last write
        ASSERT_EQ(boxes_.Texts(), std::vector<std::string>{kFailureBox + c.status + "."});
        EXPECT_TRUE(LogLines().empty());
        EXPECT_FALSE(ChipCarries("J2000001"));
        emulator.Replug();

        // The failed write used up J2000001 (part of it may be in the
        // EEPROM): the window has moved on, the same chip gets the next
        // serial, and the record says so.
        boxes_.Clear();
        form_->Controls().Button2->click();
        ASSERT_EQ(boxes_.Texts(), std::vector<std::string>{"Programování OK"});
        EXPECT_TRUE(ChipCarries("J2000002"));
        const std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(0, 9), "J2000002\t");
        EXPECT_EQ(StoredSerial(), "J2000003");
    }
    // Every write of the programming was hit: a factory chip takes 34, the
    // pairs of the configuration, the strings and the checksum (the user
    // area after the strings is never written).
    EXPECT_EQ(position - 1, 34u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultAtEveryWrite,
    ::testing::Values(FaultCase{"UsbError", WriteFault::Stall, 0, "Demo board", "FT_IO_ERROR"},
                      FaultCase{"ChipDropsOffTheBus", WriteFault::DropOffBus, 0, "Demo board", "FT_IO_ERROR"},
                      FaultCase{"ReadBackMismatch", WriteFault::WrongValue, 0, "Demo board",
                                "FT_EEPROM_WRITE_FAILED"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kalvane
