// One serial, one device: what the form does when another window shares
// its settings file, when a key is held or pressed once too often, when a
// write fails, and when the log or the settings file cannot be used.
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/settings_lock.h"
#include "tests/app/form_fixture.h"

namespace kalvane {

namespace {

const std::string kCounterMoved =
    "Počítadlo v souboru nastavení se mezitím změnilo (jiné okno nebo stanice).\r\n"
    "Nic nebylo naprogramováno; počítadlo bylo načteno znovu.";
const std::string kSettingsBusy = "Nastavení právě používá jiná stanice.\r\nZkuste to znovu.";

std::string SettingsText(const std::string& serialLine, const std::string& options = "") {
    return "[Serial]\r\nPrefix=J2\r\n" + serialLine + "LogFile=prod.log\r\n[USB]\r\nDescription=Widget\r\n" +
           "SpecialOptions=" + options + "\r\n";
}

}  // namespace

class SerialIntegrityTest : public FormTest {
protected:
    void StartWith(const std::string& serialLine, const std::string& options = "") {
        WriteSettings(SettingsText(serialLine, options));
        Start();
        boxes.Clear();
    }
    // Replaces the attached device by a new one.
    void Replug() {
        while (!bench->Devices().empty()) bench->Detach(0);
        Attach();
    }
    static void SaveInfo(TMainForm& window) { window.Button2Clicked(); }
    std::string DeviceSerial() const { return bench->ReadContents(Device()).serialNumber; }
    std::string Log() const { return ReadFile(folder + "/prod.log"); }
    std::vector<std::string> LogSerials() const {
        std::vector<std::string> serials;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);) serials.push_back(line.substr(0, line.find('\t')));
        return serials;
    }
};

// Window A programs a device, then window B, which took its counter from the
// file before that, would program the same serial: B refuses, reloads the
// counter, and its next click programs the next serial.
TEST_F(SerialIntegrityTest, AWindowWhoseCounterWasMovedByAnotherProgramsNothing) {
    Attach();
    StartWith("SN=J2000001\r\n");
    RecordingControls otherControls;
    RecordingBoxes otherBoxes;
    auto other = StartAnother(otherControls, otherBoxes);

    SaveInfo(*form);
    EXPECT_EQ(DeviceSerial(), "J2000001");
    Replug();
    SaveInfo(*other);
    EXPECT_EQ(otherBoxes.Texts(), std::vector<std::string>{kCounterMoved});
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    EXPECT_EQ(otherControls.counter, "000002");

    otherBoxes.Clear();
    SaveInfo(*other);
    EXPECT_EQ(otherBoxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000002");
    EXPECT_EQ(LogSerials(), (std::vector<std::string>{"J2000001", "J2000002"}));
    EXPECT_EQ(StoredSerial(), "J2000003");
}

// B sits idle while A programs three devices; closing A and then B must not
// take the counter back to where B started.
TEST_F(SerialIntegrityTest, ClosingAnIdleWindowKeepsTheCounterAnotherMoved) {
    Attach();
    StartWith("SN=J2000001\r\n");
    RecordingControls otherControls;
    RecordingBoxes otherBoxes;
    auto other = StartAnother(otherControls, otherBoxes);
    for (int device = 0; device < 3; ++device) {
        SaveInfo(*form);
        Replug();
    }
    EXPECT_TRUE(Close());
    EXPECT_EQ(StoredSerial(), "J2000004");
    EXPECT_TRUE(other->CloseQuery());
    EXPECT_EQ(StoredSerial(), "J2000004");
    ASSERT_EQ(otherBoxes.Texts().size(), 1u);
    EXPECT_NE(otherBoxes.Texts()[0].find("\"J2000004\""), std::string::npos) << otherBoxes.Texts()[0];
}

// Another front holding the settings lock past the wait: the click writes
// nothing anywhere, and the close keeps the window open.
TEST_F(SerialIntegrityTest, SettingsHeldByAnotherFrontRefuseTheClickAndTheClose) {
    Attach();
    StartWith("SN=J2000001\r\n");
    const std::string settings = ReadFile(settingsPath);
    const platform::SettingsLock held(settingsPath);
    ASSERT_TRUE(held.Result().Ok());
    SaveInfo(*form);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kSettingsBusy});
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    EXPECT_EQ(ReadFile(settingsPath), settings);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
    boxes.Clear();
    EXPECT_FALSE(Close());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kSettingsBusy});
}

// Under NOSERIALNUMBER the counter is left as it stands; an SN that is there
// but gives no counter never restarts the series at zero until the operator
// types a counter; a file without any SN starts the series as a new line does.
TEST_F(SerialIntegrityTest, TheSeriesNeverRestartsSilently) {
    Attach();
    StartWith("SN=J2000042\r\n", "NOSERIALNUMBER");
    SaveInfo(*form);
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "");
    EXPECT_TRUE(Close());
    EXPECT_EQ(StoredSerial(), "J2000042");

    for (const std::string stored : {"", "XY000007", "J2"}) {
        Replug();
        StartWith("SN=" + stored + "\r\n");
        SaveInfo(*form);
        ASSERT_EQ(boxes.Texts().size(), 1u) << stored;
        EXPECT_NE(boxes.Texts()[0].find("Zadejte počítadlo"), std::string::npos) << boxes.Texts()[0];
        EXPECT_FALSE(bench->LastRecord(Device()).has_value()) << stored;
        EXPECT_EQ(StoredSerial(), stored);
        TypeSerNum("43");
        boxes.Clear();
        SaveInfo(*form);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"}) << stored;
        EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000043") << stored;
        form.reset();
    }

    Replug();
    StartWith("");
    SaveInfo(*form);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000000");
    EXPECT_EQ(StoredSerial(), "J2000001");
}

// A failed write may leave its serial in the EEPROM: the serial is used up,
// and neither the next click nor the close gives it to another device.
TEST_F(SerialIntegrityTest, AFailedProgrammingUsesUpItsSerial) {
    Attach();
    StartWith("SN=J2000042\r\n");
    bench->SetDeviceFault(Device(), "FT_EE_Program", FT_EEPROM_WRITE_FAILED, true);
    SaveInfo(*form);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "Programování EEPROM se nepovedlo!\r\nChyba číslo FT_EEPROM_WRITE_FAILED."});
    EXPECT_EQ(SerNumText(), "000043");
    EXPECT_EQ(StoredSerial(), "J2000043");
    EXPECT_EQ(Log(), "");
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000043");
    EXPECT_TRUE(Close());
    EXPECT_EQ(StoredSerial(), "J2000044");
}

// Enter, Enter to close the box, Enter again: the device this window has just
// programmed keeps its serial. Another device, or an older one brought back
// for rework, is programmed as usual.
TEST_F(SerialIntegrityTest, AnExtraClickOnTheSameDeviceProgramsNothing) {
    Attach();
    StartWith("SN=J2000001\r\n");
    SaveInfo(*form);
    boxes.Clear();
    SaveInfo(*form);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("J2000001"), std::string::npos) << boxes.Texts()[0];
    EXPECT_EQ(DeviceSerial(), "J2000001");
    EXPECT_EQ(LogSerials(), std::vector<std::string>{"J2000001"});
    EXPECT_EQ(StoredSerial(), "J2000002");
    EXPECT_EQ(bench->OpenHandleCount(), 0u);

    Replug();
    bench->SetSerialNumber(Device(), "J1999999");  // an older device, reworked
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(DeviceSerial(), "J2000002");
}

// A settings file that cannot be read is not taken for an empty one: at
// start-up and at the reload after a click it is reported, the window keeps
// what it had, and nothing is programmed until it can be read again.
TEST_F(SerialIntegrityTest, AnUnreadableSettingsFileIsNeverTakenAsEmpty) {
    Attach();
    StartWith("SN=J2000001\r\n");
    std::string kept;
    const auto makeUnreadable = [&] {
        kept = ReadFile(settingsPath);
        std::filesystem::remove(settingsPath);
        std::filesystem::create_directory(settingsPath);  // unreadable for root too
    };
    const auto makeReadable = [&] {
        std::filesystem::remove(settingsPath);
        WriteSettings(kept);
    };
    boxes.onShow = [&](const std::string& text) {
        if (text == "Programování OK") makeUnreadable();  // the reload after the click
    };
    SaveInfo(*form);
    boxes.onShow = nullptr;
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[1].rfind("Soubor nastavení nelze přečíst: " + ShownPath(settingsPath), 0), 0u)
        << boxes.Texts()[1];
    EXPECT_EQ(form->Description(), "Widget");
    EXPECT_EQ(form->Prefix(), "J2");
    EXPECT_EQ(form->LogFileName(), ShownPath(folder + "/prod.log"));

    Replug();
    boxes.Clear();
    SaveInfo(*form);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Soubor nastavení nelze přečíst", 0), 0u);
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());

    makeReadable();
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    ASSERT_TRUE(bench->LastRecord(Device()).has_value());
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000002");
    EXPECT_EQ(bench->LastRecord(Device())->description, "Widget");
    form.reset();

    makeUnreadable();
    boxes.Clear();
    Start();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("Soubor nastavení nelze přečíst", 0), 0u);
    SaveInfo(*form);
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000002");
    EXPECT_TRUE(Close());
    EXPECT_TRUE(std::filesystem::is_directory(settingsPath));
}

// "ReadInfo()" of a device from an older series warns before the counter
// takes its number.
TEST_F(SerialIntegrityTest, ReadingAnOlderDeviceWarnsFirst) {
    Attach();
    StartWith("SN=J2000042\r\n");
    bench->SetSerialNumber(Device(), "J2000007");
    form->Button1Clicked();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_NE(boxes.boxes[0].text.find("\"J2000007\""), std::string::npos);
    EXPECT_EQ(SerNumText(), "000007");
    boxes.Clear();
    bench->SetSerialNumber(Device(), "J2000050");
    form->Button1Clicked();
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(SerNumText(), "000050");
}

}  // namespace kalvane

namespace kalvane {

// A settings file that goes away, or loses its SN, after the window has read
// it is never taken for a new line: no default settings, no new series, no
// file holding SN alone; once the file is back, the series goes on.
TEST_F(SerialIntegrityTest, ASettingsFileThatVanishesIsNeverANewLine) {
    Attach();
    StartWith("SN=J2000007\r\n");
    SaveInfo(*form);
    const std::string kept = ReadFile(settingsPath);
    struct Case {
        const char* what;
        std::function<void()> lose;
        Notice said;
    };
    const std::vector<Case> cases = {
        {"removed", [&] { std::filesystem::remove(settingsPath); }, Notice::SettingsVanished},
        {"emptied", [&] { WriteSettings(""); }, Notice::SerialKeyLost},
        {"SN dropped", [&] { WriteSettings(SettingsText("")); }, Notice::SerialKeyLost},
    };
    for (const Case& c : cases) {
        Replug();
        c.lose();
        const bool existed = Exists(settingsPath);
        boxes.Clear();
        SaveInfo(*form);
        EXPECT_EQ(boxes.Notices(), std::vector<Notice>{c.said}) << c.what;
        EXPECT_FALSE(bench->LastRecord(Device()).has_value()) << c.what;
        EXPECT_EQ(Exists(settingsPath), existed) << c.what;
        EXPECT_EQ(form->Description(), "Widget") << c.what;
        EXPECT_EQ(form->LogFileName(), ShownPath(folder + "/prod.log")) << c.what;
        // The close stores nothing into a lost file, and lets the window go.
        EXPECT_TRUE(Close()) << c.what;
        EXPECT_EQ(Exists(settingsPath), existed) << c.what;
        if (existed) {
            EXPECT_EQ(StoredSerial(), "<absent>") << c.what;
        }
        WriteSettings(kept);
        Start();
        boxes.Clear();
    }
    Replug();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(DeviceSerial(), "J2000008");
    EXPECT_EQ(LogSerials(), (std::vector<std::string>{"J2000007", "J2000008"}));
}

// The same file vanishing while the window waits, then coming back: the
// click after the refusal takes the file as it now is.
TEST_F(SerialIntegrityTest, AVanishedFileThatComesBackIsReadAgain) {
    Attach();
    StartWith("SN=J2000007\r\n");
    const std::string kept = ReadFile(settingsPath);
    std::filesystem::remove(settingsPath);
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::SettingsVanished});
    EXPECT_FALSE(Exists(settingsPath));
    WriteSettings(kept);
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(DeviceSerial(), "J2000007");
    EXPECT_EQ(StoredSerial(), "J2000008");
}

// One board, one serial: a board that carries a serial of this series is
// refused, in this window or after a restart, unless "ReadInfo()" made it a
// rework, which gives it its own serial again and keeps the counter.
TEST_F(SerialIntegrityTest, ABoardKeepsItsSerialUnlessReworked) {
    Attach();
    StartWith("SN=J2000001\r\n");
    SaveInfo(*form);  // board A: J2000001
    const unsigned boardA = 0;
    Attach();
    bench->Detach(boardA);
    SaveInfo(*form);  // board B: J2000002
    EXPECT_EQ(LogSerials(), (std::vector<std::string>{"J2000001", "J2000002"}));
    while (!bench->Devices().empty()) bench->Detach(0);
    Attach();
    bench->SetSerialNumber(Device(), "J2000001");  // board A again
    for (int restart = 0; restart < 2; ++restart) {
        boxes.Clear();
        SaveInfo(*form);
        EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::BoardInSeries}) << restart;
        EXPECT_FALSE(bench->LastRecord(Device()).has_value());
        form.reset();
        Start();
    }
    boxes.Clear();
    form->Button1Clicked();  // "ReadInfo()": a rework of A
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::OlderSerial});
    EXPECT_EQ(SerNumText(), "000001");
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000001");
    EXPECT_EQ(StoredSerial(), "J2000003");
    EXPECT_EQ(SerNumText(), "000003");
    // The rework was for A alone: pressed once more, A is refused again.
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::BoardInSeries});
    EXPECT_TRUE(Close());
    EXPECT_EQ(StoredSerial(), "J2000003");
}

// "ReadInfo()" of an older board followed by another board: the other board
// is not the rework, and the lower serial is refused unless the operator
// says yes to the question, whose default is No. The counter never goes
// back, at the click or at the close.
TEST_F(SerialIntegrityTest, ALowerSerialOnAnotherBoardNeedsTheOperatorsYes) {
    Attach();
    StartWith("SN=J2000010\r\n");
    bench->SetSerialNumber(Device(), "J2000003");
    form->Button1Clicked();
    Replug();  // a fresh board, not the one read
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::LowerSerial});
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Question);
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    EXPECT_EQ(StoredSerial(), "J2000010");

    boxes.answer = true;
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), (std::vector<Notice>{Notice::LowerSerial, Notice::Programmed}));
    EXPECT_EQ(DeviceSerial(), "J2000003");
    EXPECT_EQ(StoredSerial(), "J2000010");

    TypeSerNum("000005");  // typed lower, then the window closes
    boxes.Clear();
    EXPECT_TRUE(Close());
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::CounterLowerAtClose});
    EXPECT_EQ(StoredSerial(), "J2000010");
}

// A counter that went back in the file (a restored copy, a hand edit) is not
// followed: the series goes on from where this window stood.
TEST_F(SerialIntegrityTest, ACounterThatWentBackInTheFileIsNotFollowed) {
    Attach();
    StartWith("SN=J2000020\r\n");
    SaveInfo(*form);
    WriteSettings(SettingsText("SN=J2000004\r\n"));
    Replug();
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::CounterWentBack});
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    EXPECT_EQ(DeviceSerial(), "J2000021");
    EXPECT_EQ(StoredSerial(), "J2000022");
}

// A log line that fails after its board was programmed: no success box, the
// line waits, every further click is refused until it is written, and then
// it comes first.
TEST_F(SerialIntegrityTest, ABoardWhoseLineFailedStopsTheLineUntilItIsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "the log is made full by the process's file size limit (RLIMIT_FSIZE), which Windows "
                    "lacks";
#else
    Attach();
    StartWith("SN=J2000001\r\n");
    const std::string earlier(10000, 'x');
    { std::ofstream(folder + "/prod.log", std::ios::binary) << earlier << "\r\n"; }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit full = before;
    full.rlim_cur = earlier.size() + 2;  // the log's end: its next line does not fit
    // Full before the click: refused, nothing programmed.
    setrlimit(RLIMIT_FSIZE, &full);
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::LogSpaceFailed});
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    setrlimit(RLIMIT_FSIZE, &before);
    // Full once the room was reserved and the board programmed (the clock
    // is read for the line right after the programming).
    form->SetClock([&] {
        setrlimit(RLIMIT_FSIZE, &full);
        return std::chrono::system_clock::now();
    });
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::LogWriteFailed});
    EXPECT_EQ(DeviceSerial(), "J2000001");
    Replug();
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::LogLinePending});
    EXPECT_NE(boxes.Texts()[0].find("J2000001"), std::string::npos);
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());

    form->SetClock([] { return std::chrono::system_clock::now(); });
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &previous, nullptr);
    boxes.Clear();
    SaveInfo(*form);
    EXPECT_EQ(boxes.Notices(), std::vector<Notice>{Notice::Programmed});
    const std::vector<std::string> logged = LogSerials();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[1], "J2000001");
    EXPECT_EQ(logged[2], "J2000002");
#endif
}

}  // namespace kalvane
