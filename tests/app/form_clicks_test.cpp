// TMainForm itself, without a toolkit: its controls and boxes record what
// the form shows, and the simulated bench is the device. The suite is built
// for Linux and for Windows (run under Wine), so that the form's clicks run
// on both systems' platform layers, not only through a window or the
// command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/form_fixture.h"

namespace kalvane {

namespace {

constexpr char kSettings[] =
    "[Serial]\r\nPrefix=J2\r\nSN=J2000042\r\nLogFile=prod.log\r\n[USB]\r\nDescription=Widget\r\n";

class FormClicksTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        WriteSettings(kSettings);
    }

    using FormTest::Attach;
    // Attaches a board that carries `serial` ("": a new board).
    unsigned Attach(const std::string& serial) {
        const unsigned index = Attach();
        if (!serial.empty()) bench->SetSerialNumber(Device(index), serial);
        return index;
    }
    std::string DeviceSerial(unsigned index = 0) const {
        return bench->ReadContents(Device(index)).serialNumber;
    }
    std::string Log() const { return ReadFile(folder + "/prod.log"); }
    std::string Settings() const { return ReadFile(settingsPath); }
};

TEST_F(FormClicksTest, SaveInfoProgramsLogsAndStoresTheNextSerial) {
    Attach();
    Start();
    ASSERT_FALSE(form->DriverMissing());
    EXPECT_EQ(controls.counter, "000042");

    form->Button2Clicked();

    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed})
        << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(DeviceSerial(), "J2000042");
    const std::string log = Log();
    EXPECT_EQ(log.rfind("J2000042\t", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(StoredSerial(), "J2000043");
    EXPECT_EQ(controls.counter, "000043");
    EXPECT_NE(controls.Label(FormLabel::Label2).find("J2000043"), std::string::npos);
    EXPECT_FALSE(controls.Label(FormLabel::Label4).empty()) << "the free user area is shown";
}

// Every refusal before programming leaves the device, the settings file and
// the log as they were, and says why in its own box.
TEST_F(FormClicksTest, RefusalsBeforeProgrammingWriteNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> boards;  // their serials ("" : a new board)
        const char* counter;              // typed into SerNum; nullptr: as read
        Notice notice;
    };
    const Case cases[] = {
        {"no device", {}, nullptr, Notice::NotExactlyOneDevice},
        {"two devices", {"", ""}, nullptr, Notice::NotExactlyOneDevice},
        {"a board of the series", {"J2000040"}, nullptr, Notice::BoardInSeries},
        {"a control character typed", {""}, "00\t043", Notice::ControlCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& serial : c.boards) Attach(serial);
        Start();
        if (c.counter != nullptr) controls.counter = c.counter;
        const std::string settingsBefore = Settings();
        std::vector<std::string> serialsBefore;
        for (unsigned i = 0; i < c.boards.size(); ++i) serialsBefore.push_back(DeviceSerial(i));

        form->Button2Clicked();

        EXPECT_EQ(boxes.Notices(), std::vector<Notice>{c.notice}) << ::testing::PrintToString(boxes.Texts());
        EXPECT_EQ(Settings(), settingsBefore);
        EXPECT_EQ(Log(), "");
        for (unsigned i = 0; i < c.boards.size(); ++i) {
            EXPECT_EQ(DeviceSerial(i), serialsBefore[i]);
            EXPECT_FALSE(bench->LastRecord(bench->DeviceAt(i)).has_value());
        }
        form.reset();
        boxes.Clear();
        while (!bench->Devices().empty()) bench->Detach(0);
    }
}

// "ReadInfo()" of a board of the series, then "SaveInfo()": the board gets
// its own serial again, with its line, and the series does not run back.
TEST_F(FormClicksTest, ReadInfoThenSaveInfoReworksTheBoardWithItsOwnSerial) {
    Attach("J2000040");
    Start();

    form->Button1Clicked();
    EXPECT_EQ(controls.counter, "000040");
    form->Button2Clicked();

    // ReadInfo() says that the series goes on from the stored serial.
    EXPECT_EQ(boxes.Notices(), (std::vector<Notice>{Notice::OlderSerial, Notice::Programmed}))
        << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(DeviceSerial(), "J2000040");
    EXPECT_EQ(Log().rfind("J2000040\t", 0), 0u) << Log();
    EXPECT_EQ(StoredSerial(), "J2000042");
    EXPECT_TRUE(form->CloseQuery());
    EXPECT_EQ(StoredSerial(), "J2000042");
}

// The close stores a counter typed ahead, and never one below the file's.
TEST_F(FormClicksTest, CloseStoresATypedCounterAheadAndNeverALowerOne) {
    Start();
    controls.counter = "000050";
    EXPECT_TRUE(form->CloseQuery());
    EXPECT_EQ(StoredSerial(), "J2000050");

    Start();
    controls.counter = "000045";
    form->CloseQuery();
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::CounterLowerAtClose})
        << ::testing::PrintToString(boxes.Texts());
    EXPECT_EQ(StoredSerial(), "J2000050");
}

}  // namespace

}  // namespace kalvane
