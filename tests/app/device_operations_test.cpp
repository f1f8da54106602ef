// "SaveInfo()" and "ReadInfo()" of TMainForm on the simulated bench, with
// the production log.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/system_error_text.h"
#include "tests/app/form_fixture.h"
#include "tests/support/file_writers.h"
#include "tests/support/system_codes.h"

namespace kalvane {

namespace {

const std::string kNotOneDevice = "Není připojeno právě jedno FTDI.";
const std::string kTooLong = "Sériové číslo je moc dlouhé. Bude zkráceno.";
const std::string kNothingProgrammed =
    "Nic nebylo naprogramováno.\r\nZměňte prefix nebo počítadlo sériových čísel.";
const std::string kControlCharacter =
    "Sériové číslo obsahuje řídicí znak (například konec řádku nebo tabulátor).\r\n"
    "Nic nebylo naprogramováno ani uloženo.";

// The free user area an FT232R has left for these texts: 48 characters in
// all, two bytes each.
unsigned FreeUserArea(const std::string& description, const std::string& serial) {
    return (48 - (4 + 2 + description.size() + serial.size())) * 2;
}

}  // namespace

class DeviceOperationsTest : public FormTest {
protected:
    // Settings with prefix J2, the given next serial, a description and a log.
    void StartWith(const std::string& serial, const std::string& options = "",
                   const std::string& log = "prod.log") {
        WriteSettings("[Serial]\r\nPrefix=J2\r\nSN=" + serial + "\r\nLogFile=" + log +
                      "\r\n[USB]\r\nVID=0x0403\r\nPID=0x6001\r\nDescription=Widget\r\nMaxPower=100\r\n"
                      "SpecialOptions=" +
                      options + "\r\n");
        Start();
        form->SetClock([] { return LocalTimeAt(10, 20, 30, 250); });
        boxes.Clear();
    }
    void SaveInfo() { form->Button2Clicked(); }
    // Takes the programmed device off and attaches the next one: the window
    // programs one device once.
    void NextDevice() {
        bench->Detach(0);
        Attach();
    }
    void ReadInfo() { form->Button1Clicked(); }
    std::string Log() const { return ReadFile(folder + "/prod.log"); }
    unsigned OpenHandles() const { return bench->OpenHandleCount(); }
};

TEST_F(DeviceOperationsTest, NotExactlyOneDeviceChangesNothing) {
    StartWith("J2000042");
    for (int devices : {0, 2}) {
        while (bench->Devices().size() < static_cast<std::size_t>(devices)) Attach();
        const std::string settingsBefore = ReadFile(settingsPath);
        SaveInfo();
        ReadInfo();
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kNotOneDevice, kNotOneDevice})) << devices;
        EXPECT_EQ(SerNumText(), "000042");
        EXPECT_EQ(ReadFile(settingsPath), settingsBefore);
        EXPECT_FALSE(Exists(folder + "/prod.log"));
        EXPECT_EQ(LabelText(FormLabel::Label4), "");
        for (const auto& device : bench->Devices()) EXPECT_FALSE(bench->LastRecord(device).has_value());
        boxes.Clear();
    }
}

TEST_F(DeviceOperationsTest, SaveInfoProgramsLogsAndAdvancesTheCounter) {
    Attach();
    StartWith("J2000042");
    SaveInfo();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(boxes.boxes[0].title, "Information");
    EXPECT_EQ(boxes.boxes[0].text, "Programování OK");

    const auto record = bench->LastRecord(Device());
    ASSERT_TRUE(record.has_value());
    const FT_PROGRAM_DATA& data = record->data;
    EXPECT_EQ(data.Signature1, 0x00000000u);
    EXPECT_EQ(data.Signature2, 0xFFFFFFFFu);
    EXPECT_EQ(data.Version, 2u);
    EXPECT_EQ(data.VendorId, 0x0403);
    EXPECT_EQ(data.ProductId, 0x6001);
    EXPECT_EQ(record->manufacturer, "VORT");
    EXPECT_EQ(record->manufacturerId, "J2");
    EXPECT_EQ(record->description, "Widget");
    EXPECT_EQ(record->serialNumber, "J2000042");
    EXPECT_EQ(data.MaxPower, 100);
    EXPECT_EQ(data.Rev4, 0xFF);
    EXPECT_EQ(data.IsoIn, 0);
    EXPECT_EQ(data.IsoOut, 0);
    EXPECT_EQ(data.USBVersionEnable, 0);
    EXPECT_EQ(data.USBVersion, 0x0110);
    EXPECT_EQ(data.Rev5, 0);
    EXPECT_EQ(data.USBVersionEnable5, 0);
    EXPECT_EQ(data.USBVersion5, 0x0110);
    EXPECT_EQ(data.UseExtOsc, 0);
    EXPECT_EQ(data.HighDriveIOs, 0);
    EXPECT_EQ(data.EndPointSize, 64);
    const UCHAR cbus[] = {data.Cbus0, data.Cbus1, data.Cbus2, data.Cbus3, data.Cbus4};
    EXPECT_EQ(std::vector<UCHAR>(cbus, cbus + 5),
              (std::vector<UCHAR>{FT_232R_CBUS_TXLED, FT_232R_CBUS_RXLED, FT_232R_CBUS_TXDEN,
                                  FT_232R_CBUS_PWRON, FT_232R_CBUS_SLEEP}));
    EXPECT_EQ(data.RIsD2XX, 0);
    // Every byte after the FT232R block is zero.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&data);
    for (std::size_t i = offsetof(FT_PROGRAM_DATA, RIsD2XX) + 1; i < sizeof data; ++i)
        EXPECT_EQ(bytes[i], 0) << i;

    const auto image = bench->ReadContents(Device());
    EXPECT_EQ(image.vendorId, 0x0403);
    EXPECT_EQ(image.productId, 0x6001);
    EXPECT_EQ(image.manufacturer, "VORT");
    EXPECT_EQ(image.description, "Widget");
    EXPECT_EQ(image.serialNumber, "J2000042");
    EXPECT_EQ(image.maxPowerMilliamps, 100);
    EXPECT_TRUE(image.serialNumberEnabled);

    EXPECT_EQ(Log(), "J2000042\t" + kLogDate + " 10:20:30\r\n");
    EXPECT_EQ(SerNumText(), "000043");
    EXPECT_EQ(StoredSerial(), "J2000043");
    EXPECT_EQ(LabelText(FormLabel::Label2), "Další sč: J2000043");
    EXPECT_EQ(LabelText(FormLabel::Label4),
              "Volné místo: " + std::to_string(FreeUserArea("Widget", "J2000042")) + " bytů.");
    EXPECT_EQ(OpenHandles(), 0u);
}

class MultiPortChipTest : public DeviceOperationsTest,
                          public ::testing::WithParamInterface<ftdi_bench::ChipType> {};

// FTDI's library lists a dual or quad chip once per channel: the window
// counts it as the one device it is, programs it through its first channel,
// logs it and shows AN_121's free user area (a 93C46 beside the FT2232H and
// FT4232H: no extra block).
TEST_P(MultiPortChipTest, IsOneDevice) {
    Attach(GetParam());
    StartWith("J2000042");
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(bench->ReadContents(Device()).serialNumber, "J2000042");
    EXPECT_EQ(Log(), "J2000042\t" + kLogDate + " 10:20:30\r\n");
    EXPECT_EQ(StoredSerial(), "J2000043");
    EXPECT_EQ(LabelText(FormLabel::Label4),
              "Volné místo: " + std::to_string(FreeUserArea("Widget", "J2000042")) + " bytů.");
    EXPECT_EQ(OpenHandles(), 0u);
    boxes.Clear();
    bench->SetSerialNumber(Device(), "J2000777");
    ReadInfo();
    EXPECT_EQ(SerNumText(), "000777") << "read through the first channel, without its letter";
}

INSTANTIATE_TEST_SUITE_P(Chips, MultiPortChipTest,
                         ::testing::Values(ftdi_bench::ChipType::FT2232C, ftdi_bench::ChipType::FT2232H,
                                           ftdi_bench::ChipType::FT4232H),
                         [](const ::testing::TestParamInfo<ftdi_bench::ChipType>& info) {
                             return std::string(ftdi_bench::ChipTypeName(info.param));
                         });

TEST_F(DeviceOperationsTest, OptionsSetTheRecordFlags) {
    struct Case {
        std::string options;
        WORD pnp, selfPowered, remoteWakeup;
        UCHAR pullDown, serialEnable;
        std::string serial;
    };
    const std::vector<Case> cases = {
        {"", 1, 0, 1, 0x00, 0xFF, "J2000042"},
        {"PULLDOWNS", 1, 0, 1, 0xFF, 0xFF, "J2000042"},
        {"NOSERIALNUMBER", 1, 0, 1, 0x00, 0x00, ""},
        {"NOPNP SELFPOWERED NOREMOTEWAKEUP", 0, 1, 0, 0x00, 0xFF, "J2000042"},
    };
    Attach();
    for (const Case& c : cases) {
        StartWith("J2000042", c.options);
        SaveInfo();
        const auto record = bench->LastRecord(Device());
        ASSERT_TRUE(record.has_value()) << c.options;
        const FT_PROGRAM_DATA& data = record->data;
        EXPECT_EQ(data.PnP, c.pnp) << c.options;
        EXPECT_EQ(data.SelfPowered, c.selfPowered) << c.options;
        EXPECT_EQ(data.RemoteWakeup, c.remoteWakeup) << c.options;
        for (UCHAR flag : {data.PullDownEnable, data.PullDownEnable5, data.PullDownEnableR})
            EXPECT_EQ(flag, c.pullDown) << c.options;
        for (UCHAR flag : {data.SerNumEnable, data.SerNumEnable5, data.SerNumEnableR})
            EXPECT_EQ(flag, c.serialEnable) << c.options;
        EXPECT_EQ(record->serialNumber, c.serial) << c.options;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"}) << c.options;
        // Without a serial number the log line begins with the TAB and SN is left as it was.
        const std::string log = Log();
        const std::string line = c.serial + "\t" + kLogDate + " 10:20:30\r\n";
        EXPECT_EQ(log.substr(log.size() - line.size()), line) << c.options;
        EXPECT_EQ(StoredSerial(), c.serial.empty() ? "J2000042" : "J2000043") << c.options;
        form.reset();
    }
}

TEST_F(DeviceOperationsTest, RefusedProgrammingNamesTheStatusAndUsesUpTheSerial) {
    Attach();
    StartWith("J2000042");
    SaveInfo();
    const std::string label4 = LabelText(FormLabel::Label4);
    const std::string log = Log();
    boxes.Clear();

    NextDevice();
    bench->SetDeviceFault(Device(), "FT_EE_Program", FT_INVALID_HANDLE, true);
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "Programování EEPROM se nepovedlo!\r\nChyba číslo FT_INVALID_HANDLE."});
    EXPECT_EQ(LabelText(FormLabel::Label4), label4);
    // The next serial was reserved before the attempt and the window moves
    // on to it: a refused write may still have left J2000043 in part of the
    // EEPROM, so neither the next click nor the close hands it out again.
    EXPECT_EQ(StoredSerial(), "J2000044");
    EXPECT_EQ(SerNumText(), "000044");
    EXPECT_TRUE(Close());
    EXPECT_EQ(StoredSerial(), "J2000044");
    EXPECT_EQ(Log(), log);
    EXPECT_EQ(OpenHandles(), 0u);
}

TEST_F(DeviceOperationsTest, FailingDriverCallsAreExaminedOnlyWhereTheyMatter) {
    struct Case {
        std::string entryPoint;
        FT_STATUS status;
        std::vector<std::string> boxes;
        bool programmed;  // log written and counter advanced
        std::string label4;
    };
    const std::string freeArea =
        "Volné místo: " + std::to_string(FreeUserArea("Widget", "J2000042")) + " bytů.";
    const std::vector<Case> cases = {
        {"FT_Open",
         FT_DEVICE_NOT_OPENED,
         {"Programování EEPROM se nepovedlo!\r\nChyba číslo FT_INVALID_HANDLE."},
         false,
         ""},
        {"FT_EE_Program",
         FT_EEPROM_WRITE_FAILED,
         {"Programování EEPROM se nepovedlo!\r\nChyba číslo FT_EEPROM_WRITE_FAILED."},
         false,
         ""},
        {"FT_EE_Program", 0x1FF, {"Programování EEPROM se nepovedlo!\r\nChyba číslo NEVIM."}, false, ""},
        // A size the library does not give is unknown, never 0.
        {"FT_EE_UASize", FT_IO_ERROR, {"Programování OK"}, true, "Volné místo: neznámé."},
        {"FT_Close", FT_IO_ERROR, {"Programování OK"}, true, freeArea},
    };
    for (const Case& c : cases) {
        // A fresh folder, bench and window for each case.
        TearDown();
        SetUp();
        Attach();
        StartWith("J2000042");
        bench->SetDeviceFault(Device(), c.entryPoint, c.status, true);
        SaveInfo();
        EXPECT_EQ(boxes.Texts(), c.boxes) << c.entryPoint;
        EXPECT_EQ(!Log().empty(), c.programmed) << c.entryPoint;
        EXPECT_EQ(StoredSerial(), "J2000043") << c.entryPoint;  // reserved before programming
        EXPECT_EQ(SerNumText(), "000043") << c.entryPoint;      // a failed write uses up its serial
        EXPECT_EQ(LabelText(FormLabel::Label4), c.label4) << c.entryPoint;
    }
}

TEST_F(DeviceOperationsTest, FailingDeviceCountIsNoDevice) {
    Attach();
    StartWith("J2000042");
    bench->SetBenchFault("FT_ListDevices", FT_IO_ERROR, false);
    SaveInfo();
    ReadInfo();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kNotOneDevice, kNotOneDevice}));
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
}

// After J2999999 the counter runs out: the cut serial J2100000 (device
// number 100000 long ago) is never programmed, logged or stored, also not
// after a restart.
TEST_F(DeviceOperationsTest, ExhaustedCounterIsRefusedAlsoAfterARestart) {
    Attach();
    StartWith("J2999999");
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(SerNumText(), "1000000");
    EXPECT_EQ(StoredSerial(), "J21000000");  // uncut

    for (int run = 0; run < 2; ++run) {
        boxes.Clear();
        SaveInfo();
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kTooLong, kNothingProgrammed})) << run;
        EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2999999") << run;
        EXPECT_EQ(Log(), "J2999999\t" + kLogDate + " 10:20:30\r\n") << run;
        EXPECT_EQ(StoredSerial(), "J21000000") << run;
        EXPECT_EQ(OpenHandles(), 0u);
        EXPECT_TRUE(Close());
        EXPECT_EQ(StoredSerial(), "J21000000") << run;
        Start();
        EXPECT_EQ(SerNumText(), "1000000") << run;
    }
}

// A counter the operator typed too long is refused the same way, and the
// close stores it uncut.
TEST_F(DeviceOperationsTest, TypedTooLongCounterIsRefused) {
    Attach();
    StartWith("J2000042");
    TypeSerNum("1234567");
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kTooLong, kNothingProgrammed}));
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    EXPECT_FALSE(Exists(folder + "/prod.log"));
    EXPECT_EQ(StoredSerial(), "J2000042");
    EXPECT_TRUE(Close());
    EXPECT_EQ(StoredSerial(), "J21234567");
}

// A counter that cannot be advanced would be stored as the serial just
// programmed: it is refused before anything is written.
TEST_F(DeviceOperationsTest, CounterThatCannotBeAdvancedIsRefused) {
    Attach();
    StartWith("J2000042");
    TypeSerNum("000x1");
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNothingProgrammed});
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    EXPECT_FALSE(Exists(folder + "/prod.log"));
    EXPECT_EQ(StoredSerial(), "J2000042");
}

// A pasted line break, TAB or other control character never reaches the
// device, the log or the settings file.
TEST_F(DeviceOperationsTest, ControlCharactersInTheSerialAreRefused) {
    Attach();
    StartWith("J2000042");
    const std::string settings = ReadFile(settingsPath);
    for (const char* counter : {"43\n", "43\r\n", "4\t3", "43\x7f", "\00143"}) {
        boxes.Clear();
        TypeSerNum(counter);  // as ReadInfo() may bring it
        SaveInfo();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kControlCharacter}) << counter;
        EXPECT_FALSE(bench->LastRecord(Device()).has_value()) << counter;
        EXPECT_FALSE(Exists(folder + "/prod.log")) << counter;
        EXPECT_EQ(ReadFile(settingsPath), settings) << counter;
        EXPECT_EQ(OpenHandles(), 0u) << counter;
        boxes.Clear();
        EXPECT_FALSE(Close()) << counter;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kControlCharacter}) << counter;
        EXPECT_EQ(ReadFile(settingsPath), settings) << counter;
    }
}

// When "Programování OK" comes up, the device's log line and the next serial
// are on the disk already: a box left up while the program dies costs
// nothing.
TEST_F(DeviceOperationsTest, TheSuccessBoxComesAfterTheLogLineAndTheStore) {
    Attach();
    StartWith("J2000042");
    std::string logAtBox;
    std::string storedAtBox;
    boxes.onShow = [&](const std::string& text) {
        if (text != "Programování OK") return;
        logAtBox = Log();
        storedAtBox = StoredSerial();
    };
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(logAtBox, "J2000042\t" + kLogDate + " 10:20:30\r\n");
    EXPECT_EQ(storedAtBox, "J2000043");
}

// A settings file that cannot be written ends the click before the device is
// programmed; one that fails after programming leaves the next serial
// stored all the same, so neither the next click nor the next start reuses
// the serial.
TEST_F(DeviceOperationsTest, AFailedStoreNeverLeadsToReuse) {
    Attach();
    StartWith("J2000042");
    std::filesystem::permissions(settingsPath, std::filesystem::perms::owner_read);
    SaveInfo();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Unable to write to " + ShownPath(settingsPath) + "."});
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(OpenHandles(), 0u);

    // Writable again until the log line is written, read-only from then on:
    // the counter was stored before programming, and nothing after it needs
    // the file.
    std::filesystem::permissions(settingsPath, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    form->SetClock([this] {
        std::filesystem::permissions(settingsPath, std::filesystem::perms::owner_read);
        return LocalTimeAt(10, 20, 30);
    });
    boxes.Clear();
    SaveInfo();
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000042");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(StoredSerial(), "J2000043");
    EXPECT_EQ(SerNumText(), "000043");
    form.reset();
    std::filesystem::permissions(settingsPath, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    Start();
    EXPECT_EQ(SerNumText(), "000043");
}

TEST_F(DeviceOperationsTest, SettingsEditedWhileRunningApplyAfterTheNextProgramming) {
    Attach();
    StartWith("J2000042");
    WriteSettings("[Serial]\nPrefix=J2\nSN=J2000042\n[USB]\nDescription=Gadget\nMaxPower=300\n");
    EXPECT_EQ(LabelText(FormLabel::Label3), "Widget");
    SaveInfo();
    EXPECT_EQ(bench->LastRecord(Device())->description, "Widget");
    EXPECT_EQ(LabelText(FormLabel::Label3), "Gadget");
    NextDevice();
    SaveInfo();
    EXPECT_EQ(bench->LastRecord(Device())->description, "Gadget");
    EXPECT_EQ(bench->LastRecord(Device())->data.MaxPower, 300);
    EXPECT_EQ(bench->LastRecord(Device())->serialNumber, "J2000043");
}

TEST_F(DeviceOperationsTest, ReadInfoTakesTheDeviceSerialIntoTheCounter) {
    Attach();
    StartWith("J2000042");
    struct Case {
        std::string deviceSerial;
        std::string counter;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"J2000123", "000123", {}},
        {"XY000123", "000123", {"Sériové číslo \"XY000123\" nedodrželo správný prefix J2"}},
        {"J21234567890", "1234567890", {}},
    };
    for (const Case& c : cases) {
        bench->SetSerialNumber(Device(), c.deviceSerial);
        boxes.Clear();
        ReadInfo();
        EXPECT_EQ(SerNumText(), c.counter) << c.deviceSerial;
        EXPECT_EQ(boxes.Texts(), c.boxes) << c.deviceSerial;
        EXPECT_EQ(OpenHandles(), 0u);
    }
    // A failed read (or the read after a failed open) has no serial: its
    // status is said, the box left as it was.
    boxes.Clear();
    bench->SetDeviceFault(Device(), "FT_EE_Read", FT_EEPROM_READ_FAILED, true);
    ReadInfo();
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Čtení EEPROM se nepovedlo!\r\nChyba číslo FT_EEPROM_READ_FAILED."});
    boxes.Clear();
    bench->SetDeviceFault(Device(), "FT_Open", FT_DEVICE_NOT_OPENED, true);
    ReadInfo();
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Čtení EEPROM se nepovedlo!\r\nChyba číslo FT_INVALID_HANDLE."});
    EXPECT_EQ(SerNumText(), "1234567890");
    EXPECT_EQ(OpenHandles(), 0u);
}

TEST_F(DeviceOperationsTest, ReadInfoWithoutSerialNumbersShowsNothing) {
    Attach();
    StartWith("J2000042", "NOSERIALNUMBER");
    bench->SetSerialNumber(Device(), "XY000001");
    ReadInfo();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(SerNumText(), "");
    EXPECT_EQ(OpenHandles(), 0u);
}

// ---- The production log ---------------------------------------------------------

TEST_F(DeviceOperationsTest, WithoutLogFileNothingIsWritten) {
    Attach();
    StartWith("J2000042", "", "");
    // The settings lock's file beside the settings is the one file a click
    // may add.
    const auto files = [this] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "kalvane.ini.lock") names.insert(entry.path().filename().string());
        return names;
    };
    const auto before = files();
    SaveInfo();
    EXPECT_EQ(files(), before);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programování OK"});
    EXPECT_EQ(StoredSerial(), "J2000043");
}

TEST_F(DeviceOperationsTest, LinesAreAppendedInOrderAndMidnightShowsTheDateAlone) {
    Attach();
    StartWith("J2000042");
    SaveInfo();
    form->SetClock([] { return LocalTimeAt(0, 0, 0, 400); });
    NextDevice();
    SaveInfo();
    form->SetClock([] { return LocalTimeAt(0, 0, 1); });
    NextDevice();
    SaveInfo();
    EXPECT_EQ(Log(), "J2000042\t" + kLogDate + " 10:20:30\r\nJ2000043\t" + kLogDate + "\r\nJ2000044\t" +
                         kLogDate + " " + kLogTimeOneSecondPastMidnight + "\r\n");
}

// A log that cannot be opened is found before anything is written: the
// device, the counter and the settings file stay as they were.
TEST_F(DeviceOperationsTest, LogThatCannotBeOpenedRefusesTheClick) {
    std::filesystem::create_directory(folder + "/readonly");
    { std::ofstream(folder + "/readonly/prod.log", std::ios::binary) << "old\r\n"; }
    std::filesystem::permissions(folder + "/readonly/prod.log", std::filesystem::perms::owner_read);
    struct Case {
        std::string log;
        std::string box;
        bool created;
    };
#ifdef _WIN32
    // The system's texts of its own codes; Windows has no FIFO without a
    // reader and no /dev/full.
    const std::string noSuchFolder = platform::SystemErrorText(test_support::kNoSuchFolderError);
    const std::string denied = platform::SystemErrorText(test_support::kAccessDeniedError);
#else
    const std::string noSuchFolder = "No such file or directory";
    const std::string denied = "Permission denied";
#endif
    std::vector<Case> cases = {
        {folder + "/missing/prod.log",
         "Nelze otevřít logfile " + ShownPath(folder + "/missing/prod.log") + "\r\n" + noSuchFolder, false},
        {folder + "/readonly/prod.log",
         "Nelze otevřít logfile " + ShownPath(folder + "/readonly/prod.log") + "\r\n" + denied, true},
    };
#ifndef _WIN32
    ASSERT_EQ(mkfifo((folder + "/fifo.log").c_str(), 0644), 0);  // no reader: an open that waited would hang
    cases.push_back({"/dev/full", "Nelze otevřít logfile /dev/full\r\nInvalid argument", true});
    cases.push_back({folder + "/fifo.log",
                     "Nelze otevřít logfile " + folder + "/fifo.log\r\nNo such device or address", true});
#endif
    Attach();
    const std::string next = "J2000042";
    for (const Case& c : cases) {
        StartWith(next, "", c.log);
        SaveInfo();
        EXPECT_EQ(boxes.events, (std::vector<std::string>{"beep", "box:" + c.box})) << c.log;
        EXPECT_EQ(Exists(c.log), c.created) << c.log;
        EXPECT_FALSE(bench->LastRecord(Device()).has_value()) << c.log;
        EXPECT_EQ(StoredSerial(), next) << c.log;
        EXPECT_EQ(OpenHandles(), 0u) << c.log;
        form.reset();
    }
    EXPECT_EQ(ReadFile(folder + "/readonly/prod.log"), "old\r\n");
}

TEST_F(DeviceOperationsTest, LogHeldByAnotherWriterIsBusy) {
    Attach();
    StartWith("J2000042");
    { std::ofstream(folder + "/prod.log", std::ios::binary); }
    test_support::AnotherWriter holder(folder + "/prod.log");
    ASSERT_TRUE(holder.Holds());
    SaveInfo();
    holder.Release();
    EXPECT_EQ(boxes.events,
              (std::vector<std::string>{
                  "beep", "box:Nelze otevřít logfile " + ShownPath(folder + "/prod.log") + "\r\n" +
                              platform::SystemErrorText(test_support::kHeldByAnotherError)}));
    EXPECT_EQ(Log(), "");
    EXPECT_FALSE(bench->LastRecord(Device()).has_value());
    EXPECT_EQ(StoredSerial(), "J2000042");
}

}  // namespace kalvane
