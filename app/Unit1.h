// TMainForm: the one main window. It owns all run-time state of the program:
// the settings fields, the paths of the settings file and of the production
// log, and the option flags. Its handlers are the operator's two buttons
// ("ReadInfo()" and "SaveInfo()"), the window's creation, show and close.
// The rules themselves live in plain functions (settings_rules.h,
// serial_number.h, production_log.h); this class wires them to the controls,
// the settings file, the driver and the message boxes.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/programming_record.h"
#include "app/serial_number.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class MessageBoxes;

// What the program was started with.
struct TStartup {
    std::string programPath;              // full path of the program file
    std::vector<std::string> parameters;  // parameters 1..N, without the program name
};

class TMainForm : public QWidget {
    Q_OBJECT

public:
    using TClock = std::function<std::chrono::system_clock::time_point()>;

    // Builds the window and its controls, then runs FormCreate (binding the
    // driver, choosing and loading the settings file). Boxes that the
    // settings show appear before the window does.
    TMainForm(MessageBoxes& boxes, TStartup startup, QWidget* parent = nullptr);

    // The clock the production log reads; the system clock by default.
    void SetClock(TClock clock) { FClock = std::move(clock); }

    // Controls, named as in the window's design.
    QFrame* Panel1;
    QPushButton* Button1;  // "ReadInfo()"
    QLineEdit* SerNum;
    QLabel* Label1;
    QPushButton* Button2;  // "SaveInfo()"
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;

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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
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

    void LoadSettings();
    void RefreshSerialDisplay();
    // The serial for the device; shows the warning when it had to be cut.
    FullSerial GetFullSerial();
    // The counter as the settings file stores it: uncut, so that a counter
    // too long for a device stays refused after a restart.
    std::string StoredSerialText() const;
    // Stores the serial after `serial` before `serial` is programmed; the
    // empty text without serial numbers. Nullopt, after an error box, when
    // the counter cannot be advanced.
    std::optional<std::string> ReserveNextSerial(const std::string& serial);
    void ShowSerialNumber(const std::string& fullSerial);
    std::string NextSerial(const std::string& fullSerial);
    void SaveNextSerial(const std::string& fullSerial);
    void AppendLogLine(const std::string& fullSerial, const std::string& chipIdText);

    // The USB identity and option flags of the settings, as the programming
    // record takes them.
    TDeviceSettings DeviceSettings() const;
    // Reads the chip ID of the programmed device open under `handle` and
    // gives the chip-ID field of its log line; an error raised on the way
    // is caught and handed back in `error` for a later report.
    std::string ChipIdLogField(FT_HANDLE& handle, std::optional<std::string>& error);

    // The counter text of SerNum as code page 1250 bytes, and back.
    std::string CounterText() const;
    void SetCounterText(const std::string& counterText);
    void ShowError(const std::string& text);

    MessageBoxes& FBoxes;
    TStartup FStartup;
    TClock FClock;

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
};
