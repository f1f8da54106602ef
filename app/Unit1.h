// TMainForm: the one main window. It owns all run-time state of the program:
// the settings fields, the paths of the settings file and of the production
// log, and the option flags. Its handlers are the operator's two buttons
// ("ReadInfo()" and "SaveInfo()"), the window's creation, show and close.
// The rules themselves live in plain functions (settings_rules.h,
// serial_number.h, production_log.h); this class wires them to the controls,
// the settings file, the driver and the message boxes.
//
// It includes no toolkit: a front (the Qt window, the native Windows window,
// the command line) gives it
// its controls (FormControls) and boxes (MessageBoxes), and calls its event
// entry points. One form per process: the driver unit's state is global.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form_controls.h"
#include "app/notices.h"
#include "app/serial_source.h"
#include "rules/programming_record.h"
#include "rules/serial_number.h"

namespace platform {
class AppendFile;
class ProfileReader;
class SettingsLock;
class Status;
}  // namespace platform

namespace kalvane {

class MessageBoxes;
class OpenedDevice;

// What the program was started with.
struct Startup {
    std::string programPath;              // full path of the program file
    std::vector<std::string> parameters;  // parameters 1..N, without the program name
    // The command line's dry run: from its start the form writes nothing
    // (see TMainForm::DryRunSerial).
    bool dryRun = false;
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
    // The record "SaveInfo()" writes for `serial` with the settings as read.
    DeviceRecord RecordFor(const std::string& serial) const {
        return DeviceRecord(SettingsForRecord(), FDescription, serial);
    }
    // What "SaveInfo()" programmed last, from the moment its log line is
    // formed; nullopt before. The free user area read after it, where the
    // library gave it.
    const std::optional<ProgrammedDevice>& LastProgrammed() const { return FLastProgrammed; }
    std::optional<DWORD> UserAreaSize() const { return FUserAreaSize; }
    // The serial the last "ReadInfo()" read from the board (code page 1250);
    // nullopt when it read none (the read failed, or no device).
    const std::optional<std::string>& LastReadSerial() const { return FLastReadSerial; }

    // The command line's dry run (Startup::dryRun): "SaveInfo()" runs every
    // check and refusal and stops where the serial would be reserved,
    // writing nothing: no lock file, no log line or new log, no spool
    // replay, nothing in the factory database, whose checks it runs on a
    // read-only session (the schema's version, the series, the board
    // against it, the serial's row, the spool against the rows). DryRunSerial() then gives the serial it
    // would program, and SpoolWaiting() the records that a click would replay first.
    const std::optional<std::string>& DryRunSerial() const { return FDryRunSerial; }
    std::size_t SpoolWaiting() const { return FSerials->Waiting(); }
    // Lets the store at close lower the stored counter (the command line's
    // "read --take-counter --allow-lower"); a window never does.
    void AllowLowerCounter() { FSerials->AllowLower(); }
    // The serial the last "SaveInfo()" sent to the device, whether or not the
    // programming succeeded (a failed one uses it up); nullopt when it sent none.
    const std::optional<std::string>& LastAttemptedSerial() const { return FLastAttemptedSerial; }

private:
    // What "SaveInfo()" came to.
    struct ClickOutcome {
        enum class Kind { Refused, Failed, Programmed, DryRun };
        Kind kind = Kind::Refused;
        std::optional<Message> message;     // the refusal or failure; nullopt: refused without a box
        bool reloadCounter = false;         // another front moved the stored counter
        std::vector<Message> recordErrors;  // its log line or its database record failed
    };
    static ClickOutcome Refused(std::optional<Message> message, bool reloadCounter = false) {
        return ClickOutcome{ClickOutcome::Kind::Refused, std::move(message), reloadCounter, {}};
    }
    // Everything one "SaveInfo()" holds, from the device's open to its
    // report (Unit1.cpp).
    struct Click;
    // A log line that failed after its device was programmed, kept until it
    // is written.
    struct PendingLine {
        std::string serial;
        std::string line;
        std::string systemText;  // why the last try failed
    };

    void FormCreate();
    void FormShow();
    // Stores the counter; false when the window must stay open.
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
    // Shows a notice's box.
    void Notify(Notice notice, std::vector<std::string> arguments = {});
    void Notify(const Message& message) { Notify(message.notice, message.arguments); }

    // Reads the settings file under the settings lock. One that exists but
    // cannot be read, or that has lost what this front read from it before,
    // keeps the fields as they were, says so in a box and blocks
    // "SaveInfo()" until a later read succeeds.
    void LoadSettings();
    std::vector<Message> ReadSettings();
    // The refusal for a settings file that can no longer be taken as read:
    // unreadable, or missing after this front has read it, or without what
    // the serial source needs. Nullopt when it can.
    std::optional<Message> UnusableSettings(const platform::ProfileReader& ini) const;
    // Sets the option flags from the settings' option list, and Label1 with
    // them; an unknown option's message joins `messages`.
    void ApplyOptionList(const std::string& optionList, std::vector<Message>& messages);
    // Once at start-up: warns when texts of the settings file were saved as
    // UTF-8, not in the file's code page 1250.
    void WarnOfUtf8Settings();
    // Takes the serial source the settings ask for (the file's counter, a
    // series in the factory database, or none); the refusal of a [Database]
    // section that cannot be used (incomplete, or a build without the
    // database).
    std::optional<Message> ChooseSerialSource(const platform::ProfileReader& ini);
    // Fills the counter box (only when empty, or always where the source
    // says so) and the labels from the source's next serial; a message it
    // gives joins `messages`.
    void RefreshSerialDisplay(const std::optional<std::string>& stored, std::vector<Message>& messages);

    // The steps of "SaveInfo()", in their order. A step that gives false or
    // an outcome ends the click there.
    // Writes the log line and the record that failed at an earlier click;
    // nothing is programmed while one waits.
    bool EarlierRecordsKept();
    bool ExactlyOneDevice();
    bool SettingsReadable();
    bool FormSerial(Click& click);
    bool BoardTakes(Click& click);
    bool OpenLog(Click& click);
    ClickOutcome ProgramUnderLock(Click& click);
    std::optional<ClickOutcome> LockSettings(Click& click);
    std::optional<ClickOutcome> CheckCounter();
    ClickOutcome PreviewSerial(Click& click);
    std::optional<ClickOutcome> TakeChipId(Click& click);
    std::optional<ClickOutcome> ReserveSerial(Click& click);
    ClickOutcome WriteBoard(Click& click);
    void RecordBoard(Click& click, ClickOutcome& outcome);
    void ReportOutcome(Click& click, const ClickOutcome& outcome);
    // What a click asks its serial source to reserve.
    SerialAsk AskFor(Click& click) const;

    // Writes the log line that failed at its click; the refusal of every
    // click while it stays missing.
    std::optional<Message> WritePendingLogLine();

    // The counter as the settings file stores it: uncut, so that a counter
    // too long for a device stays refused after a restart.
    std::string StoredSerialText() const;
    // Puts the counter of `fullSerial` into the box; the message for a serial
    // without the prefix, which leaves the box as it was.
    std::optional<Message> ShowSerialNumber(const std::string& fullSerial);
    // Appends `line` to the log opened before programming; the message that
    // reports a failure.
    std::optional<Message> AppendLogLine(platform::AppendFile& log, const std::string& serial,
                                         const std::string& line);
    std::string FormLogLine(const std::string& serial, const std::string& chipIdText) const;
    // Label4's "Volné místo" after a programming; nullopt: unknown.
    void ShowUserAreaSize(std::optional<DWORD> userAreaSize);

    // The counter text of SerNum as code page 1250 bytes, and back.
    std::string CounterText() const;
    void SetCounterText(const std::string& counterText);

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
    // The last reading of the settings file succeeded (a missing file at
    // start-up counts as read).
    bool FSettingsRead = false;
    // This front has found the settings file and read it: from then on a
    // missing file is an error, never a new line.
    bool FSettingsSeen = false;
    std::optional<std::string> FLastReadSerial;
    std::optional<PendingLine> FPendingLine;
    // Where the serials come from and where their use is kept: the settings
    // file's counter, a series in the factory database, or none
    // (NOSERIALNUMBER).
    std::unique_ptr<SerialSource> FSerials;
    const bool FDryRun;
    std::optional<std::string> FDryRunSerial;
    std::optional<std::string> FLastAttemptedSerial;
    std::optional<ProgrammedDevice> FLastProgrammed;
    std::optional<DWORD> FUserAreaSize;
};

}  // namespace kalvane
