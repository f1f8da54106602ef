// "SaveInfo()" with the option STORECHIPID, through the real window on the
// simulated bench: the chip ID in the production-log line, and a missing
// chip-ID library file reported while the click still completes.
#include <QPushButton>
#include <filesystem>
#include <ostream>

#include "ftdi/ftd2xxEx.h"
#include "tests/app/window_fixture.h"

namespace {

struct SaveInfoCase {
    const char* name;
    ftdi_bench::ChipType type;
    bool libraryFilePresent;
    const char* loggedChipId;                   // the log line's last field
    std::vector<std::string> boxesAfterSaving;  // in order
};

void PrintTo(const SaveInfoCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveInfoWithChipIdTest : public WindowTest, public ::testing::WithParamInterface<SaveInfoCase> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        UnloadChipIdLibrary();  // each case checks the file afresh
        std::filesystem::copy_file(KALVANE_BENCH_CHIPID_LIBRARY, folder + "/" KALVANE_CHIPID_LIBRARY_NAME);
    }
    void TearDown() override {
        WindowTest::TearDown();
        UnloadChipIdLibrary();
    }
};

TEST_P(SaveInfoWithChipIdTest, LogsTheChipIdAndAdvancesTheCounter) {
    const SaveInfoCase& c = GetParam();
    bench->Attach({c.type, std::nullopt,
                   c.type == ftdi_bench::ChipType::FT232R ? std::optional<DWORD>(0xCAFEF00D) : std::nullopt});
    if (!c.libraryFilePresent) std::filesystem::remove(folder + "/" KALVANE_CHIPID_LIBRARY_NAME);
    WriteSettings(
        "[Serial]\r\nPrefix=J2\r\nSN=J2000042\r\nLogFile=prod.log\r\n"
        "[USB]\r\nDescription=Widget\r\nSpecialOptions=STORECHIPID\r\n");
    Start();
    boxes.Clear();

    form->Button2->click();

    EXPECT_EQ(boxes.Texts(), c.boxesAfterSaving);
    EXPECT_EQ(boxes.boxes.back().kind, c.libraryFilePresent ? BoxKind::Information : BoxKind::Error);
    const std::string log = ReadFile(folder + "/prod.log");
    EXPECT_EQ(log.rfind("J2000042\t", 0), 0u) << log;
    const std::string ending = std::string("\t") + c.loggedChipId + "\r\n";
    ASSERT_GE(log.size(), ending.size());
    EXPECT_EQ(log.substr(log.size() - ending.size()), ending) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line only";
    EXPECT_EQ(SerNumText(), "000043");
    EXPECT_EQ(StoredSerial(), "J2000043");
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    StoreChipId, SaveInfoWithChipIdTest,
    ::testing::Values(
        SaveInfoCase{"Ft232r", ftdi_bench::ChipType::FT232R, true, "CAFEF00D", {"Programování OK"}},
        SaveInfoCase{"Ft232b", ftdi_bench::ChipType::FT232B, true, "12345678", {"Programování OK"}},
        SaveInfoCase{"LibraryFileMissing",
                     ftdi_bench::ChipType::FT232R,
                     false,
                     "00000000",
                     {"Programování OK", "File not found."}}),
    [](const ::testing::TestParamInfo<SaveInfoCase>& info) { return std::string(info.param.name); });

}  // namespace
