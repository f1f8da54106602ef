#include "app/Unit1.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "app/chip_refusal.h"
#include "app/message_boxes.h"
#include "ftdi/chip_id.h"
#include "ftdi/eeprom_reading.h"
#include "ftdi/ftd2xxEx.h"
#include "ftdi/opened_device.h"
#include "platform/code_page.h"
#include "platform/host_name.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/settings_lock.h"
#include "platform/signal_hold.h"
#include "platform/system_error_text.h"
#include "platform/user_settings_folder.h"
#include "platform/write_through_append.h"
#include "rules/command_line.h"
#include "rules/database_settings.h"
#include "rules/production_log.h"
#include "rules/program_identity.h"
#include "rules/programming_record.h"
#include "rules/serial_number.h"
#include "rules/settings_encoding.h"
#include "rules/settings_rules.h"
#include "rules/shared_series.h"

namespace kalvane {

namespace {

// The settings file when no "-I" names one (DefaultSettingsPath). The
// per-user file's folder is made when that file is chosen, so that the
// store at close can create the file.
std::string SettingsFileWithoutSwitch(const std::string& besideProgram) {
    const std::string perUser = platform::UserSettingsPath("kalvane", "kalvane.ini");
    std::string chosen = DefaultSettingsPath(besideProgram, platform::PathExists(besideProgram),
                                             platform::FolderTakesNewFilesBeside(besideProgram), perUser);
    if (chosen != besideProgram) platform::MakeFolderFor(chosen);
    return chosen;
}

std::string Display(const std::string& cp1250) {
    return platform::Cp1250ToUtf8(cp1250);
}

// An integer setting by the integer reading rule; the default when the
// text fails it (the empty text included).
std::int32_t ReadIntegerSetting(const platform::ProfileReader& ini, const std::string& section,
                                const std::string& key, std::int32_t defaultValue) {
    std::int32_t value = defaultValue;
    if (!ReadIntegerText(ini.ReadString(section, key, ""), value)) value = defaultValue;
    return value;
}

// Room for a log line besides its serial: the regional date and time, the
// chip ID and the line end take well under this.
constexpr std::size_t kLogLineRoom = 128;

// The USB location of the device open under `handle` as the record keeps
// it ("0x21"); empty when the device-info list does not show it.
std::string DeviceLocation(FT_HANDLE handle) {
    for (const FT_DEVICE_LIST_INFO_NODE& node : AttachedDevices()) {
        if (handle == nullptr || node.ftHandle != handle) continue;
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(node.LocId));
        return text;
    }
    return std::string();
}

}  // namespace

TMainForm::TMainForm(FormControls& controls, MessageBoxes& boxes, Startup startup)
    : FControls(controls),
      FBoxes(boxes),
      FStartup(std::move(startup)),
      FClock([] { return std::chrono::system_clock::now(); }),
      FSerials(MakeSerialSource({}, FPrefix, FIniFileName, boxes, startup.dryRun)),
      FDryRun(FStartup.dryRun) {
    RunHandler([this] { FormCreate(); });
}

void TMainForm::Button1Clicked() {
    RunHandler([this] { Button1Click(); });
}

void TMainForm::Button2Clicked() {
    RunHandler([this] { Button2Click(); });
}

void TMainForm::Shown() {
    RunHandler([this] { FormShow(); });
}

bool TMainForm::CloseQuery() {
    // A store that fails or is refused abandons the close: the window stays
    // open.
    bool closing = false;
    return RunHandler([this, &closing] { closing = FormClose(); }) && closing;
}

// ---- Start-up, show and close ----------------------------------------------

void TMainForm::FormCreate() {
    FDriverMissing = false;
    if (LoadFtd2xx() != FTD2XX_BOUND) {
        FDriverMissing = true;
        return;
    }
    FIniFileName =
        platform::FullPath(SettingsPathForProgram(FStartup.programPath, platform::kPathSeparators));
    FLogFileName.clear();
    if (const auto settingsPath = SettingsSwitchValue(FStartup.parameters)) {
        FIniFileName = platform::FullPath(*settingsPath);
    } else {
        FIniFileName = SettingsFileWithoutSwitch(FIniFileName);
    }
    // "-I" as the last parameter names no file: nothing could be stored, and
    // a counter that is not stored hands out its serials again. Say so now
    // and end, rather than fail at every store.
    if (FIniFileName.empty()) {
        FSettingsPathMissing = true;
        Notify(Notice::SettingsPathMissing);
        return;
    }
    LoadSettings();
    WarnOfUtf8Settings();
}

void TMainForm::FormShow() {
    // Without the driver the window closes itself, without a message, through
    // the ordinary close path.
    if (FDriverMissing || FSettingsPathMissing) FControls.CloseLater();
}

bool TMainForm::FormClose() {
    if (FDriverMissing || FSettingsPathMissing) return true;
    // A line or a record that is still missing is shown whole, so that it
    // can be written by hand: the window cannot keep it once closed.
    if (WritePendingLogLine())
        Notify(Notice::LogLineLostAtClose, {FLogFileName, Display(FPendingLine->line)});
    if (const std::optional<Message> lost = FSerials->PendingAtClose()) Notify(*lost);
    // Without serial numbers the stored counter is left as it is; without a
    // settings file ever read there is nothing this window may store.
    if (FNoSerialNumber || !FSettingsRead) return true;
    std::optional<Message> refusal;
    {
        const platform::SettingsLock lock(FIniFileName);
        if (lock.Result().Ok()) {
            const platform::ProfileReader ini(FIniFileName);
            refusal = FSerials->StoreAtClose(ini, CounterText(), UnusableSettings(ini));
        } else {
            refusal = LockRefusal(lock.Result(), FIniFileName);
        }
    }
    if (!refusal) return true;
    Notify(*refusal);
    // Settings that are held, and a counter that cannot be stored as it
    // stands, stay to be stored; every other refusal has left the file's
    // counter, which is already the series' own.
    return refusal->notice != Notice::SettingsBusy && refusal->notice != Notice::SettingsLockFailed &&
           refusal->notice != Notice::ControlCharacter;
}

// ---- Errors that escape a handler -------------------------------------------

bool TMainForm::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        ReportEscapedError(error.what());
    }
    return false;
}

void TMainForm::ReportEscapedError(const std::string& message) {
    // The title is formed in code page 1250, from the file system's bytes.
    const std::string title = platform::Cp1250ToUtf8(
        ApplicationTitle(platform::Utf8ToCp1250(FStartup.programPath), platform::kPathSeparators));
    FBoxes.Show(Notice::EscapedError, {title, EscapedErrorText(message)});
}

void TMainForm::Notify(Notice notice, std::vector<std::string> arguments) {
    FBoxes.Show(notice, std::move(arguments));
}

// ---- Settings ------------------------------------------------------------------

void TMainForm::LoadSettings() {
    // The settings are read under the settings lock, so that a reading never
    // falls in the middle of another front's store: on Windows a store
    // replaces the file, and a reader in between finds it missing or held.
    // Only a lock file that is there is taken (every store makes it first),
    // so that a reading leaves nothing behind. The reading's boxes are shown
    // once the lock is released; a lock not had in time leaves the plain
    // reading.
    std::vector<Message> messages;
    {
        std::optional<platform::SettingsLock> lock;
        // A spool to replay is written under the lock by its fronts; a dry
        // run replays none.
        if (platform::PathExists(platform::SettingsLockPath(FIniFileName)) ||
            (!FDryRun && platform::PathExists(SpoolPathOf(FIniFileName))))
            lock.emplace(FIniFileName);
        messages = ReadSettings();
    }
    for (const Message& message : messages) Notify(message);
}

std::optional<Message> TMainForm::UnusableSettings(const platform::ProfileReader& ini) const {
    if (ini.Result().IsNotFound()) {
        // A file that went away after it was read (an unmounted share, a
        // rename, an editor's save) is never a new line with defaults.
        if (FSettingsSeen) return Message{Notice::SettingsVanished, {FIniFileName}};
        return std::nullopt;
    }
    if (!ini.Result().Ok())
        return Message{Notice::SettingsUnreadable, {FIniFileName, ini.Result().SystemText()}};
    return FSerials->Lost(ini);
}

std::vector<Message> TMainForm::ReadSettings() {
    const platform::ProfileReader ini(FIniFileName);
    if (std::optional<Message> unusable = UnusableSettings(ini)) {
        FSettingsRead = false;
        return {*unusable};
    }
    FSettingsRead = true;
    if (ini.Result().Ok()) FSettingsSeen = true;
    std::vector<Message> messages;
    FPrefix = ini.ReadString(settings::kSerialSection, settings::kPrefixKey, settings::kDefaultPrefix);
    FVendorId = Low16(
        ReadIntegerSetting(ini, settings::kUsbSection, settings::kVendorIdKey, settings::kDefaultVendorId));
    FProductId = Low16(
        ReadIntegerSetting(ini, settings::kUsbSection, settings::kProductIdKey, settings::kDefaultProductId));
    FDescription = ini.ReadString(settings::kUsbSection, settings::kDescriptionKey, "");
    FMaxPower = Low16(
        ReadIntegerSetting(ini, settings::kUsbSection, settings::kMaxPowerKey, settings::kDefaultMaxPower));

    ApplyOptionList(ini.ReadString(settings::kUsbSection, settings::kSpecialOptionsKey, ""), messages);
    FLogFileName = ini.ReadString(settings::kSerialSection, settings::kLogFileKey, "");
    if (!FLogFileName.empty()) FLogFileName = platform::FullPath(Display(FLogFileName));
    // FTDI's Linux library lists a device with the product's own IDs only
    // when told; without this, a programmed device vanishes once re-plugged.
    IncludeVidPid(FVendorId, FProductId);
    // A section that cannot be used blocks "SaveInfo()" and the store at
    // close: a counter of this file would repeat the other stations' serials.
    if (std::optional<Message> refusal = ChooseSerialSource(ini)) {
        FSettingsRead = false;
        messages.push_back(*refusal);
    }
    // The box always shows a series as the database has it now.
    if (FSerials->BoxFollows()) SetCounterText("");
    RefreshSerialDisplay(FSerials->ReadNext(ini, messages), messages);
    return messages;
}

std::optional<Message> TMainForm::ChooseSerialSource(const platform::ProfileReader& ini) {
    const DatabaseSection section =
        ReadDatabaseSection(ini, FPrefix, platform::Utf8ToCp1250(platform::HostName()));
    SourceChoice choice{FNoSerialNumber, std::nullopt};
    std::optional<Message> refusal;
    if (section.present && !SeriesCounterAvailable())
        refusal = Message{Notice::DatabaseNotUsed, {}};
    else if (section.present && !section.settings)
        refusal = Message{Notice::DatabaseSettingsRefused, {Display(section.error)}};
    else if (section.present)
        choice.series = *section.settings;
    // A source that serves the settings as they stand is kept: a series
    // keeps its connection, a counter what it last stored.
    if (!FSerials->Serves(choice)) {
        std::unique_ptr<SerialSource> chosen =
            MakeSerialSource(choice, FPrefix, FIniFileName, FBoxes, FDryRun);
        chosen->Remember(FSerials->Stored());
        FSerials = std::move(chosen);
    }
    return refusal;
}

void TMainForm::ApplyOptionList(const std::string& optionList, std::vector<Message>& messages) {
    OptionFlags flags;
    for (const std::string& item : SplitOptionList(optionList)) {
        if (!ApplyOptionKeyword(item, flags)) messages.push_back({Notice::UnknownOption, {Display(item)}});
    }
    FNoPnp = flags.noPnp;
    FPullDowns = flags.pullDowns;
    FNoRemoteWakeup = flags.noRemoteWakeup;
    FSelfPowered = flags.selfPowered;
    FNoSerialNumber = flags.noSerialNumber;
    FStoreChipId = flags.storeChipId;

    // Once disabled, Label1 stays disabled for the rest of the run.
    if (FNoSerialNumber) {
        FControls.SetLabelText(FormLabel::Label1, "Sériové číslo:");
        FControls.SetLabelEnabled(FormLabel::Label1, false);
    } else {
        FControls.SetLabelText(FormLabel::Label1, "Sériové číslo: " + Display(FPrefix));
    }
}

void TMainForm::WarnOfUtf8Settings() {
    const platform::ProfileReader ini(FIniFileName);
    std::vector<SettingsText> texts;
    for (const auto& [section, key] : {std::pair{settings::kSerialSection, settings::kPrefixKey},
                                       {settings::kSerialSection, settings::kSerialNumberKey},
                                       {settings::kSerialSection, settings::kLogFileKey},
                                       {settings::kUsbSection, settings::kDescriptionKey},
                                       {settings::kUsbSection, settings::kSpecialOptionsKey}}) {
        texts.push_back({key, ini.ReadString(section, key, "")});
    }
    const std::vector<std::string> keys = KeysThatLookLikeUtf8(texts);
    if (!keys.empty())
        Notify(Notice::Utf8Settings, {FIniFileName, KeyList(keys), std::to_string(keys.size())});
}

void TMainForm::RefreshSerialDisplay(const std::optional<std::string>& stored,
                                     std::vector<Message>& messages) {
    std::string next = stored.value_or("");
    // The counter comes from the file only into an empty box; the window
    // then remembers the value it started from.
    if (CounterText().empty()) {
        // A series that could not be read (its database unreachable) leaves
        // the box empty: its failure has said so.
        if (stored || !FSerials->BoxFollows()) {
            if (std::optional<Message> wrong = ShowSerialNumber(next)) messages.push_back(*wrong);
        }
        FSerials->Remember(stored);
    }
    if (FNoSerialNumber) {
        SetCounterText("");
        next.clear();
        FControls.SetCounterEnabled(false);
    }
    FControls.SetLabelText(FormLabel::Label2,
                           "Další sč: " + (next.empty() ? std::string("žádné") : Display(next)));

    if (TrimControlCharacters(FDescription).empty()) {
        FControls.SetLabelText(FormLabel::Label3, "!!! NENÍ DESCRIPTION !!!");
        FControls.SetLabelRole(FormLabel::Label3, LabelRole::Warning);
    } else {
        FControls.SetLabelText(FormLabel::Label3, Display(FDescription));
        FControls.SetLabelRole(FormLabel::Label3, LabelRole::Normal);
    }
}

// ---- Serial numbers --------------------------------------------------------------

std::string TMainForm::CounterText() const {
    return FControls.CounterText();
}

void TMainForm::SetCounterText(const std::string& counterText) {
    FControls.SetCounterText(counterText);
}

std::string TMainForm::StoredSerialText() const {
    return FNoSerialNumber ? std::string() : FilledSerial(FPrefix, CounterText());
}

std::optional<Message> TMainForm::ShowSerialNumber(const std::string& fullSerial) {
    if (FNoSerialNumber) return std::nullopt;
    const std::optional<std::string> counter = CounterTextOf(FPrefix, fullSerial);
    if (!counter) return Message{Notice::WrongPrefix, {Display(fullSerial), Display(FPrefix)}};
    SetCounterText(*counter);
    return std::nullopt;
}

// ---- Production log ----------------------------------------------------------------

std::string TMainForm::FormLogLine(const std::string& serial, const std::string& chipIdText) const {
    return LogLine(serial, platform::Utf8ToCp1250(LogDateTimeText(FClock())), chipIdText);
}

std::optional<Message> TMainForm::AppendLogLine(platform::AppendFile& log, const std::string& serial,
                                                const std::string& line) {
    const platform::Status result = log.Append(line);
    if (result.Ok()) return std::nullopt;
    // The board is programmed: its line waits here, and nothing more is
    // programmed until it is written.
    FPendingLine = PendingLine{serial, line, result.SystemText()};
    return Message{Notice::LogWriteFailed, {FLogFileName, result.SystemText()}};
}

std::optional<Message> TMainForm::WritePendingLogLine() {
    if (!FPendingLine) return std::nullopt;
    const platform::Status result = platform::AppendWriteThrough(FLogFileName, FPendingLine->line);
    if (result.Ok()) {
        FPendingLine.reset();
        return std::nullopt;
    }
    FPendingLine->systemText = result.SystemText();
    return Message{Notice::LogLinePending,
                   {Display(FPendingLine->serial), FLogFileName, FPendingLine->systemText}};
}

void TMainForm::ShowUserAreaSize(std::optional<DWORD> userAreaSize) {
    FUserAreaSize = userAreaSize;
    FControls.SetLabelText(FormLabel::Label4, userAreaSize
                                                  ? "Volné místo: " + std::to_string(*userAreaSize) + " bytů."
                                                  : std::string("Volné místo: neznámé."));
}

// ---- "ReadInfo()" -------------------------------------------------------------------

void TMainForm::Button1Click() {
    FLastReadSerial.reset();
    if (AttachedDeviceCount() != 1) {
        Notify(Notice::NotExactlyOneDevice);
        return;
    }
    // Whatever this click reads, a rework or a Yes given for another board
    // ends here.
    FSerials->ForgetBoard();
    OpenedDevice device;
    const EepromReading reading(device.Handle(), 0);
    device.Close();
    // A chip without a readable image (no EEPROM, a blank one, a wrong
    // checksum) or a failed open (the read then fails on its handle) has
    // no serial to show: said as what it is, the box left as it was.
    if (reading.Status() != FT_OK) {
        Notify(Notice::ReadFailed, {FtStatusName(static_cast<std::int8_t>(reading.Status() & 0xFF))});
        return;
    }
    FLastReadSerial = reading.SerialNumber();
    if (std::optional<Message> wrong = ShowSerialNumber(FSerials->BoxSerialFor(*FLastReadSerial)))
        Notify(*wrong);
}

// ---- "SaveInfo()" -------------------------------------------------------------------

DeviceSettings TMainForm::SettingsForRecord() const {
    DeviceSettings settings;
    settings.vendorId = FVendorId;
    settings.productId = FProductId;
    settings.maxPower = FMaxPower;
    settings.noPnp = FNoPnp;
    settings.selfPowered = FSelfPowered;
    settings.pullDowns = FPullDowns;
    settings.noRemoteWakeup = FNoRemoteWakeup;
    settings.noSerialNumber = FNoSerialNumber;
    return settings;
}

struct TMainForm::Click {
    OpenedDevice device;
    std::string serial;  // formed from the box, then the one reserved
    std::optional<platform::AppendFile> log;
    // Held from the counter's check to the reservation; a dry run without
    // a lock file to take holds none.
    std::optional<platform::SettingsLock> lock;
    std::string chipIdText;  // the log line's field; empty without STORECHIPID
    std::optional<std::string> chipIdError;
    std::string location;  // where the record keeps the board; read before its write
};

void TMainForm::Button2Click() {
    FDryRunSerial.reset();
    FLastAttemptedSerial.reset();
    if (!EarlierRecordsKept() || !ExactlyOneDevice() || !SettingsReadable()) return;
    Click click;
    if (!FormSerial(click) || !BoardTakes(click) || !OpenLog(click)) return;
    ReportOutcome(click, ProgramUnderLock(click));
}

TMainForm::ClickOutcome TMainForm::ProgramUnderLock(Click& click) {
    // From the counter's check to the serial's reservation, every front
    // that shares the settings file waits for this one; no box is shown
    // while the lock is held.
    if (std::optional<ClickOutcome> refused = LockSettings(click)) return *refused;
    if (std::optional<ClickOutcome> refused = CheckCounter()) return *refused;
    if (FDryRun) return PreviewSerial(click);
    if (std::optional<ClickOutcome> refused = TakeChipId(click)) return *refused;
    if (std::optional<ClickOutcome> refused = ReserveSerial(click)) return *refused;
    // From here to the record, a signal to end waits.
    const platform::SignalHold held;
    // The write runs without the lock: the serial is reserved (the next
    // one stored, or the series' row taken), and the board stays open to
    // this click alone, so that other fronts program other boards
    // meanwhile. The series takes the lock again for its record (the
    // spool); the log line has its own lock.
    click.lock.reset();
    ClickOutcome outcome = WriteBoard(click);
    RecordBoard(click, outcome);
    return outcome;
}

bool TMainForm::EarlierRecordsKept() {
    // Nothing more is programmed until the log line and the record of a
    // board already programmed are kept. A dry run writes neither.
    if (FDryRun) return true;
    std::optional<Message> pending = WritePendingLogLine();
    if (!pending) pending = FSerials->WritePending();
    if (pending) Notify(*pending);
    return !pending;
}

bool TMainForm::ExactlyOneDevice() {
    if (AttachedDeviceCount() == 1) return true;
    Notify(Notice::NotExactlyOneDevice);
    return false;
}

bool TMainForm::SettingsReadable() {
    // Settings that could not be read at the last reading are read again;
    // until that succeeds nothing is programmed.
    if (!FSettingsRead) LoadSettings();
    return FSettingsRead;
}

bool TMainForm::FormSerial(Click& click) {
    std::vector<Message> refusals;
    const std::optional<std::string> serial = FSerials->Form(CounterText(), refusals);
    for (const Message& refusal : refusals) Notify(refusal);
    if (!serial) return false;
    click.serial = *serial;
    return true;
}

bool TMainForm::BoardTakes(Click& click) {
    // Texts the board's chip does not take, and an EEPROM with nothing to
    // program over, are refused before a serial is reserved or used up. The
    // one reading serves that and the board's own serial.
    const EepromReading board(click.device.Handle(), 0);
    if (const std::optional<Message> refusal =
            ChipRefusalMessage(SettingsForRecord(), FDescription, click.serial,
                               ListedDeviceType(click.device.Handle()), board.Status())) {
        Notify(*refusal);
        return false;
    }
    return FSerials->MayTake(board.SerialNumber(), click.serial);
}

bool TMainForm::OpenLog(Click& click) {
    // The log is opened, its writers' lock tried and the line's space
    // reserved before anything is written: a device is never programmed
    // without a place for its line. A dry run opens a log that is there as
    // the click does and closes it again, writing nothing and reserving no
    // space, and creates none: a missing log's folder must take it.
    if (FLogFileName.empty()) return true;
    if (FDryRun) {
        const platform::AppendFile existing(FLogFileName, platform::AppendFile::Creation::ExistingOnly);
        const platform::Status& result = existing.OpenResult();
        if (result.Ok() || (result.IsNotFound() && platform::FolderTakesNewFilesBeside(FLogFileName)))
            return true;
        FBoxes.Beep();
        Notify(Notice::LogOpenFailed,
               {FLogFileName, result.IsNotFound() ? platform::SystemErrorText(EACCES) : result.SystemText()});
        return false;
    }
    click.log.emplace(FLogFileName);
    platform::Status result = click.log->OpenResult();
    const bool opened = result.Ok();
    // The line: the serial, the date and time, the chip ID, with room to spare.
    if (opened) result = click.log->Reserve(click.serial.size() + kLogLineRoom);
    if (result.Ok()) return true;
    FBoxes.Beep();
    Notify(opened ? Notice::LogSpaceFailed : Notice::LogOpenFailed, {FLogFileName, result.SystemText()});
    return false;
}

std::optional<TMainForm::ClickOutcome> TMainForm::LockSettings(Click& click) {
    // A dry run takes the lock only where a lock file is there to take, so
    // that it leaves none behind.
    if (FDryRun && !platform::PathExists(platform::SettingsLockPath(FIniFileName))) return std::nullopt;
    click.lock.emplace(FIniFileName);
    if (click.lock->Result().Ok()) return std::nullopt;
    const Message refusal = LockRefusal(click.lock->Result(), FIniFileName);
    click.lock.reset();
    return Refused(refusal);
}

std::optional<TMainForm::ClickOutcome> TMainForm::CheckCounter() {
    const platform::ProfileReader ini(FIniFileName);
    std::optional<Message> refusal = UnusableSettings(ini);
    if (!refusal) refusal = FSerials->CheckUnderLock(ini, CounterText());
    if (!refusal) return std::nullopt;
    return Refused(refusal, refusal->notice == Notice::CounterMoved);
}

TMainForm::ClickOutcome TMainForm::PreviewSerial(Click& click) {
    // The dry run ends where the serial would be reserved: what the
    // reservation would give, found without reserving it.
    const Reservation previewed = FSerials->Preview(AskFor(click));
    if (!previewed.serial) return Refused(previewed.refusal, previewed.reloadCounter);
    FDryRunSerial = previewed.serial;
    return ClickOutcome{ClickOutcome::Kind::DryRun, {}, false, {}};
}

std::optional<TMainForm::ClickOutcome> TMainForm::TakeChipId(Click& click) {
    // The factory chip ID is read before programming, so that nothing but
    // the programming itself stands between it and the log line.
    // No other error of the chip-ID step may stop the click or wait for the
    // operator before the log line and the store: the error is reported
    // after them, and the line records the chip ID as unread.
    if (!FStoreChipId) return std::nullopt;
    const ChipIdReading reading = ReadChipId(click.device.Handle());
    // The board at the location is not the one this click opened (it was
    // unplugged, another took its place), or could not be opened again:
    // nothing is programmed.
    if (reading.outcome == ChipIdReading::Outcome::OtherDevice || click.device.Handle() == nullptr)
        return Refused(Message{Notice::DeviceChanged, {}});
    if (!reading.error.empty()) click.chipIdError = reading.error;
    click.chipIdText = ChipIdText(reading.outcome == ChipIdReading::Outcome::Read ? reading.chipId : 0);
    if (click.chipIdError) return std::nullopt;
    if (std::optional<Message> refusal = FSerials->RefuseChip(click.chipIdText)) return Refused(refusal);
    return std::nullopt;
}

std::optional<TMainForm::ClickOutcome> TMainForm::ReserveSerial(Click& click) {
    // A lock file deleted or replaced meanwhile (a clean-up job) may have
    // let another front take the lock: its counter is not this one's.
    if (!click.lock->StillNamed()) return Refused(Message{Notice::SettingsLockLost, {FIniFileName}});
    // Where the record keeps the device, read before the device is written.
    if (FSerials->KeepsLocation()) click.location = DeviceLocation(click.device.Handle());
    const Reservation reserved = FSerials->Reserve(AskFor(click));
    if (!reserved.serial) return Refused(reserved.refusal, reserved.reloadCounter);
    click.serial = *reserved.serial;
    return std::nullopt;
}

SerialAsk TMainForm::AskFor(Click& click) const {
    OpenedDevice& device = click.device;
    return SerialAsk{click.serial, CounterText(),
                     [&device] { return EepromReading(device.Handle(), 0).SerialNumber(); },
                     click.lock ? &*click.lock : nullptr};
}

TMainForm::ClickOutcome TMainForm::WriteBoard(Click& click) {
    DeviceRecord record = RecordFor(click.serial);
    FLastAttemptedSerial = click.serial;
    const FT_STATUS status = FT_EE_Program(click.device.Handle(), record.Data());
    // The counter moves on whether or not the write succeeded: a failed
    // write may have left this serial in the EEPROM, so it is used up.
    (void)ShowSerialNumber(FSerials->NextAfter(click.serial));
    if (status != FT_OK)
        return ClickOutcome{
            ClickOutcome::Kind::Failed,
            Message{Notice::ProgrammingFailed, {FtStatusName(static_cast<std::int8_t>(status & 0xFF))}},
            false,
            {}};
    FLastProgrammed = ProgrammedDevice{click.serial, click.chipIdText};
    return ClickOutcome{ClickOutcome::Kind::Programmed, {}, false, {}};
}

void TMainForm::RecordBoard(Click& click, ClickOutcome& outcome) {
    // The device's record comes right after its programming: the log line
    // and the database's row here, the counter of the file stored before.
    // A failed write has no log line; its serial is used up all the same.
    const bool programmed = outcome.kind == ClickOutcome::Kind::Programmed;
    if (programmed && click.log) {
        if (auto unlogged =
                AppendLogLine(*click.log, click.serial, FormLogLine(click.serial, click.chipIdText)))
            outcome.recordErrors.push_back(*unlogged);
    }
    if (auto unrecorded =
            FSerials->Record(SerialUse{click.serial, programmed, click.chipIdText, click.location, FClock()}))
        outcome.recordErrors.push_back(*unrecorded);
}

void TMainForm::ReportOutcome(Click& click, const ClickOutcome& outcome) {
    click.lock.reset();
    if (outcome.kind == ClickOutcome::Kind::Programmed) {
        // A size the library does not give (FT-X and FT232H: not published;
        // a failed call) is unknown, never 0.
        DWORD userAreaSize = 0;
        const FT_STATUS sized = FT_EE_UASize(click.device.Handle(), &userAreaSize);
        ShowUserAreaSize(sized == FT_OK ? std::optional<DWORD>(userAreaSize) : std::nullopt);
    }
    click.device.Close();
    if (!outcome.recordErrors.empty()) FBoxes.Beep();
    for (const Message& unrecorded : outcome.recordErrors) Notify(unrecorded);
    if (outcome.message) Notify(*outcome.message);
    if (click.chipIdError) ReportEscapedError(*click.chipIdError);
    if (outcome.reloadCounter) SetCounterText("");
    // A programmed board whose record failed is never reported done.
    if (outcome.kind == ClickOutcome::Kind::Programmed && outcome.recordErrors.empty())
        Notify(Notice::Programmed);
    // The settings are read again after a programming, and after another
    // front moved the counter; a refusal keeps what the window has.
    if (outcome.kind == ClickOutcome::Kind::Programmed || outcome.reloadCounter) LoadSettings();
}

}  // namespace kalvane
