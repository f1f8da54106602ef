#include "station/station_commands.h"

#include <cstring>
#include <fstream>
#include <optional>

#include "app/Unit1.h"
#include "app/serial_source.h"
#include "ftdi/eeprom_reading.h"
#include "ftdi/ftd2xxEx.h"
#include "ftdi/opened_device.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/settings_lock.h"
#include "platform/signal_hold.h"
#include "platform/user_settings_folder.h"
#include "rules/database_settings.h"
#include "rules/production_log.h"
#include "rules/programming_record.h"
#include "rules/record_check.h"
#include "rules/serial_number.h"
#include "station/exit_codes.h"
#include "station/station_boxes.h"
#include "station/station_controls.h"
#include "station/station_notices.h"
#include "station/watch_command.h"
#include "station/window_program_path.h"

namespace kalvane {

namespace {

// How often "program" clicks when other fronts keep moving the shared
// counter between its reading and its lock.
constexpr int kClicksOnAMovingCounter = 20;

using Json = nlohmann::ordered_json;

// A settings file the station may read: a regular file, never a FIFO or a
// device that would block the reading.
// It is looked at under the settings lock where a lock file is there to
// take, as the form reads it: on Windows another front's store replaces the
// file, which is missing for a moment in between.
bool Readable(const std::string& path) {
    if (path.empty()) return false;
    std::optional<platform::SettingsLock> lock;
    if (platform::PathExists(platform::SettingsLockPath(path))) lock.emplace(path);
    return platform::IsRegularFile(path) && std::ifstream(path, std::ios::binary).good();
}

std::string HexText(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

std::string TypeName(ULONG type) {
    static const char* const kNames[] = {"FT232BM", "FT232AM", "FT100AX", "UNKNOWN", "FT2232C",
                                         "FT232R",  "FT2232H", "FT4232H", "FT232H",  "FT-X"};
    return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "UNKNOWN";
}

// A bounded C text of the device-info list.
std::string Bounded(const char* text, std::size_t size) {
    return platform::Cp1250ToUtf8(std::string(text, strnlen(text, size)));
}

int List(EventLines& lines) {
    if (LoadFtd2xx() != FTD2XX_BOUND) {
        lines.Write(EventOf(StationNotice::DriverMissing, "The D2XX library cannot be bound."));
        return kExitSetup;
    }
    // A multi-port chip is one device, shown by its first channel.
    const std::vector<AttachedChip> chips = AttachedChips();
    for (const AttachedChip& chip : chips) {
        const FT_DEVICE_LIST_INFO_NODE& device = chip.node;
        lines.Write(EventOf(StationNotice::Device, "",
                            Json{{"index", chip.index},
                                 {"type", TypeName(device.Type)},
                                 {"location", HexText(device.LocId)},
                                 {"serial", Bounded(device.SerialNumber, sizeof device.SerialNumber)},
                                 {"description", Bounded(device.Description, sizeof device.Description)},
                                 {"channels", chip.channels}}));
    }
    lines.Write(ResultEvent(kExitDone, Json{{"command", "list"}, {"devices", chips.size()}}));
    return kExitDone;
}

// The station's form, its controls and its boxes, made as the window makes
// them.
class Station {
public:
    Station(const StationOptions& options, const std::string& programPath, EventLines& lines)
        : lines_(lines),
          boxes_(
              lines, [this] { return form_ && form_->LastProgrammed().has_value(); },
              [this] { return Facts(); }) {
        Startup startup;
        startup.programPath = WindowProgramPath(programPath, platform::kPathSeparators);
        if (options.settingsPath) startup.parameters = {"-I", *options.settingsPath};
        startup.dryRun = options.dryRun;
        form_.emplace(controls_, boxes_, startup);
    }

    TMainForm& Form() { return *form_; }
    StationBoxes& Boxes() { return boxes_; }
    std::string Counter() const { return controls_.CounterText(); }

    // The serial the form stands at: what it programmed last, or sent to a
    // board that failed (that serial is used up), otherwise the one its
    // counter forms.
    std::string Serial() const {
        if (form_->LastProgrammed()) return form_->LastProgrammed()->serial;
        if (form_->LastAttemptedSerial()) return *form_->LastAttemptedSerial();
        return form_->NoSerialNumber() ? std::string()
                                       : FilledSerial(form_->Prefix(), controls_.CounterText());
    }

    // "read" and "verify" report a board: from here on the serial their
    // lines carry is the one read from it (null while none is), never the
    // counter's. `read` the serial that "verify" read itself; nullopt: the
    // one the form's "ReadInfo()" read.
    void ReportTheBoard() { reportsBoard_ = true; }
    void BoardRead(const std::string& serial) { boardSerial_ = serial; }

    Json Facts() const {
        if (!form_) return Json::object();
        const auto& programmed = form_->LastProgrammed();
        const std::optional<std::string>& board = boardSerial_ ? boardSerial_ : form_->LastReadSerial();
        const Json serial = !reportsBoard_ ? Json(platform::Cp1250ToUtf8(Serial()))
                            : board        ? Json(platform::Cp1250ToUtf8(*board))
                                           : Json(nullptr);
        return Json{{"serial", serial},
                    {"chip_id", programmed && !programmed->chipIdText.empty()
                                    ? Json(ChipIdOfField(programmed->chipIdText))
                                    : Json(nullptr)},
                    {"user_area", form_->UserAreaSize() ? Json(*form_->UserAreaSize()) : Json(nullptr)},
                    {"log", form_->LogFileName().empty() ? Json(nullptr) : Json(form_->LogFileName())}};
    }

    int Finish(const char* command) {
        Json fields = Facts();
        fields["command"] = command;
        const int exitCode = boxes_.WorstExit();
        lines_.Write(ResultEvent(exitCode, fields));
        return exitCode;
    }

private:
    EventLines& lines_;
    StationControls controls_;
    StationBoxes boxes_;
    std::optional<TMainForm> form_;
    bool reportsBoard_ = false;
    std::optional<std::string> boardSerial_;
};

// Whether the chosen board's EEPROM reads (FT_EE_Read) as a record.
bool BoardGivesItsSerial() {
    OpenedDevice device;
    return EepromReading(device.Handle(), 0).Status() == FT_OK;
}

// One "SaveInfo()" of "program": the counter is the file's, read again under
// the settings lock, so a click that another front's store overtook runs
// again with the counter that front left, a bounded number of times.
void ClickOnAMovingCounter(Station& station) {
    for (int click = 1; click <= kClicksOnAMovingCounter; ++click) {
        station.Boxes().RetryCounterMoves(click < kClicksOnAMovingCounter);
        station.Form().Button2Clicked();
        if (!station.Boxes().TakeCounterMoved()) break;
    }
}

int DryRun(Station& station) {
    // The form, started for a dry run, runs every check and refusal of
    // "program" and stops where it would reserve a serial, writing nothing.
    TMainForm& form = station.Form();
    ClickOnAMovingCounter(station);
    if (!form.DryRunSerial()) {
        if (station.Boxes().WorstExit() == kExitDone)
            station.Boxes().Report(EventOf(StationNotice::NotProgrammed, "", station.Facts()));
        return station.Finish("program");
    }
    if (form.SpoolWaiting() > 0)
        station.Boxes().Report(
            EventOf(StationNotice::SpoolPending,
                    "Records wait in the spool: a click writes them to the database first.",
                    Json{{"records", form.SpoolWaiting()}, {"spool", SpoolPathOf(form.IniFileName())}}));
    const std::string& serial = *form.DryRunSerial();
    const std::optional<std::string> next =
        form.NoSerialNumber() ? std::string() : FollowingSerial(form.Prefix(), serial);
    const DeviceRecord written = form.RecordFor(serial);
    const FT_PROGRAM_DATA& record = written.Data();
    station.Boxes().Report(EventOf(StationNotice::DryRun, "",
                                   Json{{"serial", platform::Cp1250ToUtf8(serial)},
                                        {"next", platform::Cp1250ToUtf8(next.value_or(""))},
                                        {"VendorId", HexText(record.VendorId)},
                                        {"ProductId", HexText(record.ProductId)},
                                        {"Manufacturer", record.Manufacturer},
                                        {"ManufacturerId", record.ManufacturerId},
                                        {"Description", platform::Cp1250ToUtf8(record.Description)},
                                        {"MaxPower", record.MaxPower},
                                        {"PnP", record.PnP},
                                        {"SelfPowered", record.SelfPowered},
                                        {"RemoteWakeup", record.RemoteWakeup},
                                        {"PullDowns", record.PullDownEnableR != 0 ? 1 : 0},
                                        {"SerialNumbers", record.SerNumEnableR != 0 ? 1 : 0}}));
    return station.Finish("program");
}

int Verify(Station& station) {
    TMainForm& form = station.Form();
    station.ReportTheBoard();
    if (AttachedDeviceCount() != 1) {
        station.Boxes().Report(Notice::NotExactlyOneDevice, "", station.Facts());
        return station.Finish("verify");
    }
    OpenedDevice device;
    const FT_DEVICE type = OpenedDeviceType(device.Handle());
    const EepromReading reading(device.Handle(), 2);  // the option blocks up to the FT232R's
    device.Close();
    if (reading.Status() != FT_OK) {
        station.Boxes().Report(
            Notice::ReadFailed,
            "FT_EE_Read: " + FtStatusName(static_cast<std::int8_t>(reading.Status() & 0xFF)),
            station.Facts());
        return station.Finish("verify");
    }
    std::string description = form.Description();
    std::string noSerial;
    const FT_PROGRAM_DATA expected =
        MakeProgrammingRecord(form.SettingsForRecord(), description.data(), noSerial.data());
    const std::string serial = reading.SerialNumber();
    station.BoardRead(serial);
    for (const FieldDifference& difference :
         DifferingFields(expected, reading.Record(), type, form.Prefix())) {
        station.Boxes().Report(EventOf(StationNotice::FieldDiffers, "",
                                       Json{{"field", difference.field},
                                            {"expected", difference.expected},
                                            {"found", difference.found},
                                            {"serial", platform::Cp1250ToUtf8(serial)}}));
    }
    if (station.Boxes().WorstExit() == kExitDone)
        station.Boxes().Report(
            EventOf(StationNotice::Verified, "", Json{{"serial", platform::Cp1250ToUtf8(serial)}}));
    return station.Finish("verify");
}

}  // namespace

int RunStationCommand(const StationOptions& options, const std::string& programPath, EventLines& lines) {
    if (options.command == StationCommand::List) return List(lines);
    if (options.command == StationCommand::Watch) return RunWatch(options, programPath, lines);
    if (options.settingsPath && !Readable(platform::FullPath(*options.settingsPath))) {
        lines.Write(EventOf(StationNotice::SettingsMissing, "", Json{{"settings", *options.settingsPath}}));
        return kExitSetup;
    }
    if (options.location) ChooseDeviceLocation(*options.location);

    Station station(options, programPath, lines);
    TMainForm& form = station.Form();
    if (form.DriverMissing()) {
        lines.Write(EventOf(StationNotice::DriverMissing, "The D2XX library cannot be bound."));
        return kExitSetup;
    }
    if (station.Boxes().WorstExit() != kExitDone) return station.Boxes().WorstExit();
    if (!Readable(form.IniFileName())) {
        lines.Write(EventOf(StationNotice::SettingsMissing, "", Json{{"settings", form.IniFileName()}}));
        return kExitSetup;
    }
    station.Boxes().EndStartUp();

    // A jig's `timeout` (TERM) or a Ctrl-C waits until the command has
    // reported what happened to the board, then ends the program.
    const platform::SignalHold reportFirst;
    switch (options.command) {
        case StationCommand::Program:
            if (options.dryRun) return DryRun(station);
            // A rework reads the board's serial first, as the window's
            // "ReadInfo()" does: only that board may take it again. A board
            // that gives no serial (a write of ours cut short: it runs on its
            // defaults) has none to take again; the click programs it as any.
            if (options.rework && BoardGivesItsSerial()) form.Button1Clicked();
            ClickOnAMovingCounter(station);
            // A click that ends without its success box and without an
            // error box has not programmed: never report it done.
            if (station.Boxes().WorstExit() == kExitDone && !station.Boxes().Shown(Notice::Programmed))
                station.Boxes().Report(EventOf(StationNotice::NotProgrammed, "", station.Facts()));
            return station.Finish("program");
        case StationCommand::Read:
            station.ReportTheBoard();
            form.Button1Clicked();
            // The counter is taken only when asked for, and lowered only on
            // its own option: the window stores it when it closes. A read
            // that failed, or a serial without the prefix, gives none.
            if (options.takeCounter && station.Boxes().WorstExit() == kExitDone) {
                if (options.allowLower) form.AllowLowerCounter();
                form.CloseQuery();
            }
            return station.Finish("read");
        case StationCommand::Verify:
            return Verify(station);
        case StationCommand::List:
        case StationCommand::Watch:
            break;
    }
    return kExitUsage;
}

}  // namespace kalvane
