// TMainForm: the one main window. It owns all run-time state of the program:
// the settings fields, the paths of the settings file and of the production
// log, and the option flags. Its handlers are the operator's two buttons
// ("ReadInfo()" and "SaveInfo()"), the window's creation, show and close.
// The rules themselves live in plain functions (settings_rules.h,
// serial_number.h, production_log.h); this class wires them to the controls,
// the settings file, the driver and the message boxes.
//
// It includes no toolkit: a front (the Qt window, the command line) gives it
// its controls (FormControls) and boxes (MessageBoxes), and calls its event
// entry points. One form per process: the driver unit's state is global.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/form_controls.h"
#include "rules/programming_record.h"
#include "rules/serial_number.h"

namespace platform {
class AppendFile;
}  // namespace platform

namespace kalvane {

class MessageBoxes;
class OpenedDevice;

// What the program was started with.
struct Startup {
    std::string programPath;              // full path of the program file
    std::vector<std::string> parameters;  // parameters 1..N, without the program name
};

// What the last "SaveInfo()" programmed, as its log line records it.
struct ProgrammedDevice {
    std::string serial;      // code page 1250; empty without serial numbers
    std::string chipIdText;  // the log line's chip-ID field; empty without STORECHIPID
};

class TMainForm {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Runs FormCreate (binding the driver, choosing and loading the settings
    // file) on controls that the front has built. Boxes that the settings
    // show come before the window is shown. `controls` and `boxes` must
    // outlive the form.
    TMainForm(FormControls& controls, MessageBoxes& boxes, Startup startup);
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // The clock the production log reads; the system clock by default.
    void SetClock(Clock clock) { FClock = std::move(clock); }

    // The front's events, each run through RunHandler.
    void Button1Clicked();  // "ReadInfo()"
    void Button2Clicked();  // "SaveInfo()"
    void Shown();           // the window is shown (not on a restore)
    // The operator (or CloseLater) asks to close: true when the window may
    // close, false when it stays open (a store failed or was refused).
    bool CloseQuery();

    // State, for tests and the window's own handlers.
    bool DriverMissing() const { return FDriverMissing; }
    const std::string& IniFileName() const { return FIniFileName; }
    const std::string& LogFileName() const { return FLogFileName; }
    const std::string& Prefix() const { return FPrefix; }
    std::uint16_t VendorId() const { return FVendorId; }
    std::uint16_t ProductId() const { return FProductId; }
    std::uint16_t MaxPower() const { return FMaxPower; }
    const std::string& Description() const { return FDescription; }
    bool NoPnp() const { return FNoPnp; }
    bool PullDowns() const { return FPullDowns; }
    bool NoRemoteWakeup() const { return FNoRemoteWakeup; }
    bool SelfPowered() const { return FSelfPowered; }
    bool NoSerialNumber() const { return FNoSerialNumber; }
    bool StoreChipId() const { return FStoreChipId; }
    // The USB identity and option flags of the settings, as the programming
    // record takes them.
    DeviceSettings SettingsForRecord() const;
    // What "SaveInfo()" programmed last, from the moment its log line is
    // formed; nullopt before. The free user area read after it, if it was.
    const std::optional<ProgrammedDevice>& LastProgrammed() const { return FLastProgrammed; }
    std::optional<DWORD> UserAreaSize() const { return FUserAreaSize; }

private:
    void FormCreate();
    void FormShow();
    // Stores the counter; false when it holds a control character: the
    // window then stays open.
    bool FormClose();

    // Event handlers of the two buttons, each run through the error report
    // of RunHandler.
    void Button1Click();  // "ReadInfo()"
    void Button2Click();  // "SaveInfo()"

    // Runs one event handler. An error that escapes it ends the handler and
    // is reported in an error box titled with the application title; the
    // program goes on. Returns false when an error escaped.
    bool RunHandler(const std::function<void()>& handler);
    void ReportEscapedError(const std::string& message);

    // Reads the settings file. One that exists but cannot be read keeps the
    // fields as they were, says so in a box and blocks "SaveInfo()" until a
    // later read succeeds.
    void LoadSettings();
    void ReadSettings();
    // Once at start-up: warns when texts of the settings file were saved as
    // UTF-8, not in the file's code page 1250.
    void WarnOfUtf8Settings();
    void RefreshSerialDisplay();
    // The serial for the device; shows the warning when it had to be cut.
    FullSerial GetFullSerial();
    // The counter as the settings file stores it: uncut, so that a counter
    // too long for a device stays refused after a restart.
    std::string StoredSerialText() const;
    // Stores the serial after `serial` before `serial` is programmed, and
    // remembers it as the stored counter; the empty text, storing nothing,
    // without serial numbers. Nullopt when the counter cannot be advanced.
    std::optional<std::string> ReserveNextSerial(const std::string& serial);
    // The part of "SaveInfo()" that runs under the settings lock: the checks
    // against the settings file and the device, the chip ID, the
    // reservation, the programming and, after a successful one, the log line
    // and the counter. Shows no box: gives the reason when it wrote nothing
    // to the device or the programming failed.
    struct Refusal {
        std::string text;
        bool reloadCounter = false;  // another front moved the stored counter
    };
    struct RecordOutcome {
        std::string chipIdText;
        std::optional<std::string> chipIdError;
        std::optional<std::string> logError;
    };
    std::optional<Refusal> ProgramUnderLock(OpenedDevice& device, std::string& serial,
                                            platform::AppendFile* log, RecordOutcome& programmed);
    // The serial number the attached device carries now; empty when it
    // cannot be read.
    std::string DeviceSerial(OpenedDevice& device);
    void ShowSerialNumber(const std::string& fullSerial);
    std::string NextSerial(const std::string& fullSerial);
    void SaveNextSerial(const std::string& fullSerial);
    // Appends the device's line to the log opened before programming; gives
    // the text of the box that reports a failure.
    std::optional<std::string> AppendLogLine(platform::AppendFile* log, const std::string& fullSerial,
                                             const std::string& chipIdText);
    // Label4's "Volné místo" after a programming.
    void ShowUserAreaSize(DWORD userAreaSize);

    // Reads the chip ID of the programmed device open under `handle` and
    // gives the chip-ID field of its log line; an error raised on the way
    // is caught and handed back in `error` for a later report.
    std::string ChipIdLogField(FT_HANDLE& handle, std::optional<std::string>& error);

    // The counter text of SerNum as code page 1250 bytes, and back.
    std::string CounterText() const;
    void SetCounterText(const std::string& counterText);
    void ShowError(const std::string& text);

    FormControls& FControls;
    MessageBoxes& FBoxes;
    Startup FStartup;
    Clock FClock;

    std::string FPrefix;
    std::uint16_t FVendorId = 0;
    std::uint16_t FProductId = 0;
    std::string FDescription;
    std::uint16_t FMaxPower = 0;
    std::string FIniFileName;
    std::string FLogFileName;
    bool FSelfPowered = false;
    bool FNoPnp = false;
    bool FPullDowns = false;
    bool FNoRemoteWakeup = false;
    bool FNoSerialNumber = false;
    bool FStoreChipId = false;
    bool FDriverMissing = false;
    bool FSettingsPathMissing = false;  // "-I" named no file: the window ends at once
    // The last reading of the settings file succeeded (a missing file
    // counts as read).
    bool FSettingsRead = false;
    // SN as this window last read it into the counter or stored it (nullopt:
    // the file had no SN). A front that finds another value in the file
    // under the settings lock knows another front has moved the counter.
    std::optional<std::string> FStoredSerial;
    // While the settings are read under the settings lock, the error boxes
    // of the reading wait here (ShowError); nullptr otherwise.
    std::vector<std::string>* FHeldErrors = nullptr;
    // The serial this window programmed last, so that an extra click on the
    // same device does not give it a second serial.
    std::string FLastProgrammedSerial;
    std::optional<ProgrammedDevice> FLastProgrammed;
    std::optional<DWORD> FUserAreaSize;
};

}  // namespace kalvane
