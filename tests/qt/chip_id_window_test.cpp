// "SaveInfo()" with STORECHIPID: the log line carries the chip ID.
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "ftdi/ftd2xxEx.h"
#include "tests/qt/window_fixture.h"

namespace kalvane {

namespace {

class ChipIdWindowTest : public WindowTest {
protected:
    // Each test starts with the chip-ID library not loaded.
    void SetUp() override {
        WindowTest::SetUp();
        UnloadChipIdLibrary();
    }
    void StartStoringChipIds(ftdi_bench::ChipType type, const std::string& usbIds = "") {
        ftdi_bench::DeviceSpec spec;
        spec.type = type;
        if (type == ftdi_bench::ChipType::FT232R) spec.chipId = 0xC0FFEE42;
        bench->Attach(spec);
        WriteSettings("[Serial]\nSN=J2000042\nLogFile=prod.log\n[USB]\n" + usbIds +
                      "Description=Widget\nSpecialOptions=STORECHIPID\n");
        Start();
        form->Form().SetClock(
            [] { return std::chrono::system_clock::from_time_t(1797330030); });  // 2026-12-15 10:20:30
        boxes.Clear();
    }
    // The checked chip-ID library in the working folder, as a line has it.
    void PutChipIdLibrary() {
        std::filesystem::copy_file(KALVANE_BENCH_CHIPID_LIBRARY, folder + "/libftchipid.so");
    }
    std::string Log() const { return ReadFile(folder + "/prod.log"); }
};

}  // namespace

TEST_F(ChipIdWindowTest, Ft232rLineCarriesItsFactoryChipId) {
    PutChipIdLibrary();
    StartStoringChipIds(ftdi_bench::ChipType::FT232R);
    form->Controls().Button2->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(Log(), "J2000042\t12/15/26 10:20:30\tC0FFEE42\r\n");
    EXPECT_EQ(StoredSerial(), "J2000043");
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

// Programmed with the product's own IDs, the device leaves FTDI's standard
// pairs within the click; the device-info list still finds it by the pair
// the tool added, so its chip ID is read.
TEST_F(ChipIdWindowTest, Ft232rProgrammedWithTheProductsOwnIdsStillGivesItsChipId) {
    PutChipIdLibrary();
    StartStoringChipIds(ftdi_bench::ChipType::FT232R, "VID=0x10C4\nPID=0xEA60\n");
    form->Controls().Button2->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(bench->ReadContents(Device()).vendorId, 0x10C4);
    EXPECT_EQ(Log(), "J2000042\t12/15/26 10:20:30\tC0FFEE42\r\n");
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

TEST_F(ChipIdWindowTest, OtherChipsCarryThePlaceholder) {
    StartStoringChipIds(ftdi_bench::ChipType::FT232B);
    form->Controls().Button2->click();
    EXPECT_EQ(Log(), "J2000042\t12/15/26 10:20:30\t12345678\r\n");
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

// The device is programmed when the chip-ID file turns out to be missing: the
// click reports it and still closes the device, logs it and moves the counter
// on, so that no other device gets its serial number.
TEST_F(ChipIdWindowTest, MissingChipIdFileIsReportedAndTheDeviceStillCounted) {
    StartStoringChipIds(ftdi_bench::ChipType::FT232R);
    // The report waits until the device is logged and counted.
    std::string logAtReport;
    std::string storedAtReport;
    boxes.onShow = [&](const std::string&) {
        if (!logAtReport.empty()) return;
        logAtReport = Log();
        storedAtReport = StoredSerial();
    };
    form->Controls().Button2->click();
    EXPECT_EQ(logAtReport, "J2000042\t12/15/26 10:20:30\t00000000\r\n");
    EXPECT_EQ(storedAtReport, "J2000043");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].title, "kalvane");
    EXPECT_EQ(boxes.boxes[0].text, "File not found.");
    EXPECT_EQ(boxes.boxes[1].text, "Programování OK");
    EXPECT_EQ(Log(), "J2000042\t12/15/26 10:20:30\t00000000\r\n");
    EXPECT_EQ(SerNumText(), "000043");
    EXPECT_EQ(StoredSerial(), "J2000043");
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

TEST_F(ChipIdWindowTest, TamperedChipIdFileIsNotLoadedAndLogsZero) {
    PutChipIdLibrary();
    {
        std::fstream file(folder + "/libftchipid.so", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        file.put('\x5A');
    }
    StartStoringChipIds(ftdi_bench::ChipType::FT232R);
    form->Controls().Button2->click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(Log(), "J2000042\t12/15/26 10:20:30\t00000000\r\n");
    EXPECT_EQ(ChipIdModule, NOT_LOADED);
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

}  // namespace kalvane
