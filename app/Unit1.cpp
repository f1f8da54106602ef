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

// SN as the settings file holds it; nullopt when the file has no such key
// (a new line), which differs from a key with an empty value.
std::optional<std::string> ReadStoredSerial(const platform::ProfileReader& ini) {
    return ini.Find(settings::kSerialSection, settings::kSerialNumberKey);
}

// Room for a log line besides its serial: the regional date and time, the
// chip ID and the line end take well under this.
constexpr std::size_t kLogLineRoom = 128;

// The box for what the factory database did not do.
Message SeriesFailureMessage(const SeriesFailure& failure) {
    const std::vector<std::string> text{Display(failure.text)};
    switch (failure.kind) {
        case SeriesFailure::Kind::Refused:
            return Message{Notice::DatabaseSettingsRefused, text};
        case SeriesFailure::Kind::Schema:
            return Message{Notice::DatabaseSchema, text};
        case SeriesFailure::Kind::Rejected:
            return Message{Notice::DatabaseRejected, text};
        case SeriesFailure::Kind::Spool:
            return Message{Notice::SpoolStuck, text};
        case SeriesFailure::Kind::Unreachable:
            break;
    }
    return Message{Notice::DatabaseUnreachable, text};
}

// The refusal of a serial whose row the database holds already.
Message SerialUsedMessage(const FactorySeries::UsedRow& row) {
    return Message{Notice::SerialUsed,
                   {Display(row.serial), Display(row.state), Display(row.station), Display(row.reservedAt)}};
}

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
    // A line that is still missing from the log is shown whole, so that it
    // can be written by hand: the window cannot keep it once closed.
    if (WritePendingLogLine())
        Notify(Notice::LogLineLostAtClose, {FLogFileName, Display(FPendingLine->line)});
    if (WritePendingRecord())
        Notify(Notice::RecordLostAtClose, {FFactory->SpoolFile(), Display(FFactory->PendingLine())});
    // Without serial numbers the stored counter is left as it is; without a
    // settings file ever read there is nothing this window may store.
    if (FNoSerialNumber || !FSettingsRead) return true;
    const std::string serial = StoredSerialText();
    if (!FFactory && HasControlCharacter(serial)) {
        Notify(Notice::ControlCharacter);
        return false;
    }
    std::optional<Message> refusal;
    {
        const platform::SettingsLock lock(FIniFileName);
        if (lock.Result().Ok())
            refusal = FFactory ? MoveSeriesUnderLock() : StoreCounterUnderLock(serial);
        else
            refusal = LockRefusal(lock.Result());
    }
    if (!refusal) return true;
    Notify(*refusal);
    // Settings that are held stay to be stored; every other refusal has
    // left the file's counter, which is already the series' own.
    return refusal->notice != Notice::SettingsBusy && refusal->notice != Notice::SettingsLockFailed;
}

Message TMainForm::LockRefusal(const platform::Status& lock) const {
    if (lock.IsBusy()) return Message{Notice::SettingsBusy, {}};
    return Message{Notice::SettingsLockFailed, {FIniFileName, lock.SystemText()}};
}

std::optional<Message> TMainForm::StoreCounterUnderLock(const std::string& serial) {
    const platform::ProfileReader ini(FIniFileName);
    if (std::optional<Message> unusable = UnusableSettings(ini)) return unusable;
    const std::optional<std::string> inFile = ReadStoredSerial(ini);
    // Another front has moved the counter since this window last read or
    // stored it: its value stands, this window's would go back.
    if (ini.Result().Ok() && inFile != FStoredSerial)
        return Message{Notice::CounterMovedAtClose, {Display(inFile.value_or("")), Display(serial)}};
    // The series never runs backwards by itself: a lower counter in the box
    // (typed, or read from an older board) is not stored.
    if (inFile && !FAllowLowerCounter && SerialIsBelow(FPrefix, serial, *inFile))
        return Message{Notice::CounterLowerAtClose, {Display(serial), Display(*inFile)}};
    SaveNextSerial(serial);
    FStoredSerial = serial;
    return std::nullopt;
}

std::optional<Message> TMainForm::MoveSeriesUnderLock() {
    // With the factory database the settings file keeps no counter. A number
    // set ahead of the series (typed, or taken from a board by "ReadInfo()")
    // moves it forward; none moves a shared series back at close.
    const SeriesRequest request = SeriesRequestFor(FPrefix, CounterText(), FStoredSerial);
    if (request.kind != SeriesRequest::Kind::MoveTo) return std::nullopt;
    // The box's number is of this file's prefix: a series of another prefix
    // (refused at start and at every click) is not moved by it either.
    if (std::optional<Message> failure = OpenSeries()) return failure;
    const FactorySeries::Moved moved = FFactory->Move(request.number);
    if (moved.failure) return SeriesFailureMessage(*moved.failure);
    if (moved.backward)
        return Message{Notice::CounterLowerAtClose,
                       {Display(StoredSerialText()), Display(FStoredSerial.value_or(""))}};
    return std::nullopt;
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
        if (FSettingsSeen) return Message{Notice::SettingsLost, {FIniFileName, "soubor zmizel"}};
        return std::nullopt;
    }
    if (!ini.Result().Ok())
        return Message{Notice::SettingsUnreadable, {FIniFileName, ini.Result().SystemText()}};
    // A line on the factory database never falls back to a counter of its
    // own: the section going away is a lost setting.
    if (FFactory && !ReadDatabaseSection(ini, FPrefix, std::string()).present)
        return Message{Notice::SettingsLost, {FIniFileName, "chybí v něm sekce [Database]"}};
    if (!FFactory && FStoredSerial && !ReadStoredSerial(ini))
        return Message{Notice::SettingsLost, {FIniFileName, "chybí v něm klíč SN nebo je prázdný"}};
    return std::nullopt;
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
    if (std::optional<Message> refusal = UseDatabaseSection(ini)) {
        FSettingsRead = false;
        messages.push_back(*refusal);
    }
    RefreshSerialDisplay(FFactory ? SeriesNextSerial(messages) : ReadStoredSerial(ini), messages);
    return messages;
}

std::optional<Message> TMainForm::UseDatabaseSection(const platform::ProfileReader& ini) {
    const DatabaseSection section =
        ReadDatabaseSection(ini, FPrefix, platform::Utf8ToCp1250(platform::HostName()));
    if (!section.present || !FactorySeries::Available() || !section.settings) FFactory.reset();
    if (!section.present) return std::nullopt;
    if (!FactorySeries::Available()) return Message{Notice::DatabaseNotUsed, {}};
    if (!section.settings) return Message{Notice::DatabaseSettingsRefused, {Display(section.error)}};
    // The connection stays while the section names the same series.
    const DatabaseSettings& wanted = *section.settings;
    if (!FFactory || FFactory->Settings().connection != wanted.connection ||
        FFactory->Settings().series != wanted.series || FFactory->Settings().station != wanted.station)
        FFactory = FactorySeries::Make(wanted, FIniFileName);
    return std::nullopt;
}

std::optional<Message> TMainForm::OpenSeries() {
    const FactorySeries::Standing standing = FDryRun ? FFactory->OpenReadOnly() : FFactory->Open();
    if (standing.failure) return SeriesFailureMessage(*standing.failure);
    FSpoolWaiting = standing.waiting;
    // The series forms its serials from its own prefix: one that differs
    // from the settings' would put serials of another series on the boards.
    if (standing.prefix != FPrefix)
        return Message{Notice::SeriesPrefixDiffers,
                       {Display(FFactory->Settings().series), Display(standing.prefix), Display(FPrefix)}};
    FStoredSerial = SeriesSerial(standing.prefix, standing.nextNumber);
    return std::nullopt;
}

std::optional<std::string> TMainForm::SeriesNextSerial(std::vector<Message>& messages) {
    // The box always shows the series as the database has it now; until the
    // database answers it shows none.
    SetCounterText("");
    FStoredSerial.reset();
    if (std::optional<Message> failure = OpenSeries()) messages.push_back(*failure);
    return FStoredSerial;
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
        if (stored || !FFactory) {
            if (std::optional<Message> wrong = ShowSerialNumber(next)) messages.push_back(*wrong);
        }
        FStoredSerial = stored;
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

std::string TMainForm::NextSerial(const std::string& fullSerial) {
    return NextSerialText(FPrefix, fullSerial);
}

void TMainForm::SaveNextSerial(const std::string& fullSerial) {
    platform::WriteProfileString(FIniFileName, settings::kSerialSection, settings::kSerialNumberKey,
                                 fullSerial);
}

std::optional<std::string> TMainForm::ReserveNextSerial(const std::string& serial) {
    if (FNoSerialNumber) return std::string();
    std::optional<std::string> next = FollowingSerial(FPrefix, serial);
    if (!next) return std::nullopt;
    // A rework (or a confirmed lower serial) leaves a later stored counter
    // as it is: no store lowers the series.
    if (FStoredSerial && SerialIsBelow(FPrefix, *next, *FStoredSerial)) return FStoredSerial;
    SaveNextSerial(*next);
    FStoredSerial = next;
    return next;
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
    FReworkSerial.clear();
    FSeriesBackConfirmed = false;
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
    const std::string serial = reading.SerialNumber();
    FLastReadSerial = serial;
    // Taking an older board's serial back is a rework of that board: its own
    // serial may go onto it again, and the stored counter stays.
    if (!FNoSerialNumber && FStoredSerial && SerialIsBelow(FPrefix, serial, *FStoredSerial)) {
        // A series shared with other stations goes back only on the
        // operator's word; without it the box keeps the series' next number.
        // A front without an operator (the command line) is not asked: it
        // reports the older board as without the database, and its click
        // refuses the lower serial, as nobody says Yes to that either.
        const bool asked = FFactory && FBoxes.AnswersQuestions();
        if (asked && !(FSeriesBackConfirmed =
                           FBoxes.Ask(Notice::SeriesBack, {Display(serial), Display(*FStoredSerial)}))) {
            (void)ShowSerialNumber(*FStoredSerial);
            return;
        }
        if (!asked) Notify(Notice::OlderSerial, {Display(serial), Display(*FStoredSerial)});
        FReworkSerial = serial;
    }
    if (std::optional<Message> wrong = ShowSerialNumber(serial)) Notify(*wrong);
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

std::optional<std::string> TMainForm::SerialToProgram() {
    // The serial is formed once for this device; a serial that had to be
    // cut, holds a control character or cannot be advanced is refused before
    // anything is written.
    if (FNoSerialNumber) return std::string();
    const FullSerial formed = FormFullSerial(FPrefix, CounterText());
    if (formed.tooLong) {
        Notify(Notice::SerialCut);
        Notify(Notice::CounterExhausted);
        return std::nullopt;
    }
    if (HasControlCharacter(formed.text)) {
        Notify(Notice::ControlCharacter);
        return std::nullopt;
    }
    if (!FollowingSerial(FPrefix, formed.text)) {
        Notify(Notice::CounterExhausted);
        return std::nullopt;
    }
    return formed.text;
}

bool TMainForm::BoardMayTake(const std::string& onBoard, const std::string& serial) {
    if (FNoSerialNumber || !FStoredSerial) return true;
    const bool carriesIt = !serial.empty() && onBoard == serial;
    // One board, one serial: a board that already carries a serial of this
    // series goes through again only as a rework of its own serial.
    if (SerialIsBelow(FPrefix, onBoard, *FStoredSerial) && !(carriesIt && serial == FReworkSerial)) {
        Notify(Notice::BoardInSeries, {Display(onBoard)});
        return false;
    }
    const bool lower = SerialIsBelow(FPrefix, serial, *FStoredSerial);
    // A lower serial on any other board repeats a serial: only on the
    // operator's explicit word (a command line never gives it).
    if (!FFactory)
        return !lower || carriesIt ||
               FBoxes.Ask(Notice::LowerSerial, {Display(serial), Display(*FStoredSerial)});
    // A shared series goes back only on the operator's word; its database
    // refuses a used serial whatever the answer.
    if (lower && !FSeriesBackConfirmed)
        FSeriesBackConfirmed = FBoxes.Ask(Notice::SeriesBack, {Display(serial), Display(*FStoredSerial)});
    return !lower || FSeriesBackConfirmed;
}

bool TMainForm::OpenLog(std::optional<platform::AppendFile>& log, const std::string& serial) {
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
    log.emplace(FLogFileName);
    platform::Status result = log->OpenResult();
    const bool opened = result.Ok();
    // The line: the serial, the date and time, the chip ID, with room to spare.
    if (opened) result = log->Reserve(serial.size() + kLogLineRoom);
    if (result.Ok()) return true;
    FBoxes.Beep();
    Notify(opened ? Notice::LogSpaceFailed : Notice::LogOpenFailed, {FLogFileName, result.SystemText()});
    return false;
}

TMainForm::ClickOutcome TMainForm::ProgramWithSettingsLocked(OpenedDevice& device, const std::string& serial,
                                                             platform::AppendFile* log) {
    // From the stored counter to the device's durable record, every front
    // that shares the settings file waits for this one; no box is shown
    // while the lock is held. A dry run takes the lock only where a lock
    // file is there to take, so that it leaves none behind.
    if (FDryRun && !platform::PathExists(platform::SettingsLockPath(FIniFileName)))
        return ProgramUnderLock(device, serial, log, nullptr);
    const platform::SettingsLock lock(FIniFileName);
    if (lock.Result().Ok()) return ProgramUnderLock(device, serial, log, &lock);
    return Refused(LockRefusal(lock.Result()));
}

std::optional<Message> TMainForm::CounterCheckUnderLock(const platform::ProfileReader& ini) {
    if (std::optional<Message> unusable = UnusableSettings(ini)) return unusable;
    // With the factory database the file holds no counter to check.
    if (FNoSerialNumber || FFactory) return std::nullopt;
    const std::optional<std::string> inFile = ReadStoredSerial(ini);
    if (inFile != FStoredSerial) {
        // A counter that went back in the file (restored, edited) is not
        // followed: the series goes on from this front's.
        if (inFile && FStoredSerial && SerialIsBelow(FPrefix, *inFile, *FStoredSerial)) {
            Message wentBack{Notice::CounterWentBack, {Display(*inFile), Display(*FStoredSerial)}};
            FStoredSerial = inFile;
            return wentBack;
        }
        // Another window or station has programmed from this file since this
        // window took its counter: programming on would repeat its serials.
        return Message{Notice::CounterMoved, {}};
    }
    // An SN that is there but gives no counter (emptied, or of another
    // prefix) must not restart the series at zero unnoticed.
    if (CounterText().empty() && inFile && GivesNoCounter(FPrefix, *inFile))
        return Message{Notice::NoCounter, {Display(*inFile), Display(FPrefix)}};
    return std::nullopt;
}

TMainForm::ClickOutcome TMainForm::ProgramUnderLock(OpenedDevice& device, const std::string& serial,
                                                    platform::AppendFile* log,
                                                    const platform::SettingsLock* lock) {
    const platform::ProfileReader ini(FIniFileName);
    if (std::optional<Message> refusal = CounterCheckUnderLock(ini))
        return Refused(refusal, refusal->notice == Notice::CounterMoved);
    if (FDryRun) return DryRunUnderLock(device, serial);
    // The factory chip ID is read before programming, so that nothing but
    // the programming itself stands between it and the log line.
    // No other error of the chip-ID step may stop the click or wait for the
    // operator before the log line and the store: the error is reported
    // after them, and the line records the chip ID as unread.
    std::optional<std::string> chipIdError;
    std::string chipIdText;
    if (FStoreChipId) {
        const ChipIdReading reading = ReadChipId(device.Handle());
        // The board at the location is not the one this click opened (it was
        // unplugged, another took its place), or could not be opened again:
        // nothing is programmed.
        if (reading.outcome == ChipIdReading::Outcome::OtherDevice || device.Handle() == nullptr)
            return Refused(Message{Notice::DeviceChanged, {}});
        if (!reading.error.empty()) chipIdError = reading.error;
        chipIdText = ChipIdText(reading.outcome == ChipIdReading::Outcome::Read ? reading.chipId : 0);
        // Without serial numbers the chip ID tells the board just
        // programmed from the next one.
        if (FNoSerialNumber && !chipIdError && chipIdText == FLastProgrammedChipId)
            return Refused(Message{Notice::ChipAlreadyProgrammed, {chipIdText.substr(1)}});
    }
    ClickOutcome outcome = ProgramAndRecord(device, serial, log, chipIdText, *lock);
    outcome.chipIdError = chipIdError;
    return outcome;
}

TMainForm::ReservedSerial TMainForm::ReserveSerial(OpenedDevice& device, const std::string& serial,
                                                   const platform::SettingsLock& lock) {
    // A lock file deleted or replaced meanwhile (a clean-up job) may have
    // let another front take the lock: its counter is not this one's.
    if (!lock.StillNamed()) return {std::nullopt, Message{Notice::SettingsLockLost, {FIniFileName}}};
    if (FFactory && !FNoSerialNumber) return ReserveInSeries(device, serial);
    // The next serial reaches the settings file before this one reaches the
    // device: however the program ends from here on, its next start never
    // programs this serial again. A store that fails raises its error, with
    // the device untouched.
    if (!ReserveNextSerial(serial)) return {std::nullopt, Message{Notice::CounterExhausted, {}}};
    // Checked again after the store: another front that took the lock on a
    // new lock file before this store read the counter this click stored
    // over; the serial is then used up, never programmed twice.
    if (!lock.StillNamed()) return {std::nullopt, Message{Notice::SettingsLockLost, {FIniFileName}}};
    return {serial, std::nullopt};
}

TMainForm::ReservedSerial TMainForm::ReserveInSeries(OpenedDevice& device, const std::string& boxSerial) {
    // The box asks for a number only when the operator set it; otherwise
    // the series' next serial is this click's, whichever station took the
    // ones before. A question answered for the box holds for this click only.
    const SeriesRequest request = SeriesRequestFor(FPrefix, CounterText(), FStoredSerial);
    const bool backConfirmed = std::exchange(FSeriesBackConfirmed, false);
    if (request.kind == SeriesRequest::Kind::NoNumber)
        return {std::nullopt, Message{Notice::SeriesNoNumber, {Display(boxSerial)}}};
    // The spool is replayed before anything else, and must be able to take
    // this click's record should the database not take it.
    if (std::optional<Message> failure = OpenSeries()) return {std::nullopt, failure};
    if (const std::optional<std::string> unwritable = FFactory->SpoolRefusal())
        return {std::nullopt, Message{Notice::SpoolOpenFailed, {FFactory->SpoolFile(), *unwritable}}};
    const std::optional<std::int64_t> asked =
        request.kind == SeriesRequest::Kind::MoveTo ? std::optional(request.number) : std::nullopt;
    // One board, one serial: the database checks the board's serial, read
    // now, against the series as it stands under the reservation's lock,
    // so that a board another station programmed meanwhile is refused too.
    const std::string onBoard = EepromReading(device.Handle(), 0).SerialNumber();
    const bool rework = !onBoard.empty() && onBoard == boxSerial && boxSerial == FReworkSerial;
    const FactorySeries::Reserved reserved = FFactory->Reserve(asked, backConfirmed, onBoard, rework);
    if (reserved.failure) return {std::nullopt, SeriesFailureMessage(*reserved.failure)};
    if (reserved.boardInSeries) return {std::nullopt, Message{Notice::BoardInSeries, {Display(onBoard)}}};
    // Other stations took the series past the box meanwhile: the box is
    // read again, as when another front moves the file's counter.
    if (reserved.backward) return {std::nullopt, Message{Notice::CounterMoved, {}}, true};
    if (reserved.used) return {std::nullopt, SerialUsedMessage(*reserved.used)};
    // The series stands after the serial, unless that was a confirmed lower one.
    if (!FStoredSerial || !SerialIsBelow(FPrefix, reserved.serial, *FStoredSerial))
        FStoredSerial = FollowingSerial(FPrefix, reserved.serial);
    return {reserved.serial, std::nullopt};
}

TMainForm::ClickOutcome TMainForm::DryRunUnderLock(OpenedDevice& device, const std::string& serial) {
    std::string wouldProgram = serial;
    if (FFactory && !FNoSerialNumber) {
        const ReservedSerial previewed = PreviewInSeries(device, serial);
        if (!previewed.serial) return Refused(previewed.refusal, previewed.reloadCounter);
        wouldProgram = *previewed.serial;
    }
    FDryRunSerial = wouldProgram;
    return ClickOutcome{ClickOutcome::Kind::DryRun, {}, false, {}, {}};
}

TMainForm::ReservedSerial TMainForm::PreviewInSeries(OpenedDevice& device, const std::string& boxSerial) {
    // ReserveInSeries's steps, found without writing: the spool checked
    // against the database on the read-only session (OpenSeries), the
    // spool's folder (a click's replay leaves no spool, so its check makes
    // one there), the board's serial against the series as the database has
    // it now, then the serial the reservation would take and its row.
    const SeriesRequest request = SeriesRequestFor(FPrefix, CounterText(), FStoredSerial);
    if (request.kind == SeriesRequest::Kind::NoNumber)
        return {std::nullopt, Message{Notice::SeriesNoNumber, {Display(boxSerial)}}};
    if (std::optional<Message> failure = OpenSeries()) return {std::nullopt, failure};
    if (const std::optional<std::string> unwritable = FFactory->SpoolRefusal(true))
        return {std::nullopt, Message{Notice::SpoolOpenFailed, {FFactory->SpoolFile(), *unwritable}}};
    const std::string onBoard = EepromReading(device.Handle(), 0).SerialNumber();
    const bool rework = !onBoard.empty() && onBoard == boxSerial && boxSerial == FReworkSerial;
    if (!rework && FStoredSerial && SerialIsBelow(FPrefix, onBoard, *FStoredSerial))
        return {std::nullopt, Message{Notice::BoardInSeries, {Display(onBoard)}}};
    const std::optional<std::int64_t> asked =
        request.kind == SeriesRequest::Kind::MoveTo ? std::optional(request.number) : std::nullopt;
    const FactorySeries::Reserved previewed = FFactory->PreviewReserve(asked, FSeriesBackConfirmed);
    if (previewed.failure) return {std::nullopt, SeriesFailureMessage(*previewed.failure)};
    if (previewed.backward) return {std::nullopt, Message{Notice::CounterMoved, {}}, true};
    if (previewed.used) return {std::nullopt, SerialUsedMessage(*previewed.used)};
    return {previewed.serial, std::nullopt};
}

TMainForm::ClickOutcome TMainForm::ProgramAndRecord(OpenedDevice& device, const std::string& boxSerial,
                                                    platform::AppendFile* log, const std::string& chipIdText,
                                                    const platform::SettingsLock& lock) {
    // Where the record keeps the device, read before the device is written.
    const std::string location = FFactory ? DeviceLocation(device.Handle()) : std::string();
    const ReservedSerial reserved = ReserveSerial(device, boxSerial, lock);
    if (!reserved.serial) return Refused(reserved.refusal, reserved.reloadCounter);
    const std::string& serial = *reserved.serial;
    // From here to the record, a signal to end waits.
    const platform::SignalHold held;
    std::string description = FDescription;
    std::string sent = serial;
    FT_PROGRAM_DATA record = MakeProgrammingRecord(SettingsForRecord(), description.data(), sent.data());
    FLastAttemptedSerial = serial;
    const FT_STATUS status = FT_EE_Program(device.Handle(), &record);
    // The counter moves on whether or not the write succeeded: a failed
    // write may have left this serial in the EEPROM, so it is used up.
    if (!FNoSerialNumber) (void)ShowSerialNumber(FStoredSerial.value_or(NextSerial(serial)));
    FReworkSerial.clear();
    if (status != FT_OK) {
        const std::string name = FtStatusName(static_cast<std::int8_t>(status & 0xFF));
        ClickOutcome failed{
            ClickOutcome::Kind::Failed, Message{Notice::ProgrammingFailed, {name}}, false, {}, {}};
        // Its serial is used up: the database's row says so.
        if (FFactory && !FNoSerialNumber) {
            if (auto unrecorded = RecordInSeries(serial, false, "", ""))
                failed.recordErrors.push_back(*unrecorded);
        }
        return failed;
    }
    return RecordProgrammed(serial, log, chipIdText, location);
}

TMainForm::ClickOutcome TMainForm::RecordProgrammed(const std::string& serial, platform::AppendFile* log,
                                                    const std::string& chipIdText,
                                                    const std::string& location) {
    // The device's record comes right after its programming: the log line
    // and the database's row here, the counter of the file stored before.
    FLastProgrammed = ProgrammedDevice{serial, chipIdText};
    FLastProgrammedChipId = chipIdText;
    ClickOutcome programmed{ClickOutcome::Kind::Programmed, {}, false, {}, {}};
    if (log != nullptr) {
        if (auto unlogged = AppendLogLine(*log, serial, FormLogLine(serial, chipIdText)))
            programmed.recordErrors.push_back(*unlogged);
    }
    if (FFactory && !FNoSerialNumber) {
        if (auto unrecorded = RecordInSeries(serial, true, chipIdText, location))
            programmed.recordErrors.push_back(*unrecorded);
    }
    return programmed;
}

std::optional<Message> TMainForm::RecordInSeries(const std::string& serial, bool programmed,
                                                 const std::string& chipIdText, const std::string& location) {
    const auto when = FClock();
    const FactorySeries::Recorded recorded =
        programmed ? FFactory->RecordProgrammed(serial, when, ChipIdOfField(chipIdText), location)
                   : FFactory->RecordFailed(serial, when);
    if (recorded.inDatabase) return std::nullopt;
    if (recorded.spooled)
        return Message{Notice::RecordSpooled,
                       {Display(serial), FFactory->SpoolFile(), Display(recorded.why)}};
    // The board is programmed: its record waits in the form, and nothing
    // more is programmed until it is kept.
    return Message{Notice::SpoolWriteFailed, {Display(serial), FFactory->SpoolFile(), recorded.systemText}};
}

std::optional<Message> TMainForm::WritePendingRecord() {
    if (!FFactory || !FFactory->PendingSerial()) return std::nullopt;
    // The spool's fronts write and replay it under the settings lock.
    const platform::SettingsLock lock(FIniFileName);
    std::optional<std::string> unkept;
    if (lock.Result().Ok())
        unkept = FFactory->WritePending();
    else
        unkept = lock.Result().IsBusy() ? "zámek nastavení drží jiná stanice" : lock.Result().SystemText();
    if (!unkept) return std::nullopt;
    return Message{Notice::RecordPending,
                   {Display(*FFactory->PendingSerial()), FFactory->SpoolFile(), *unkept}};
}

void TMainForm::ReportOutcome(OpenedDevice& device, const ClickOutcome& outcome) {
    if (outcome.kind == ClickOutcome::Kind::Programmed) {
        // A size the library does not give (FT-X and FT232H: not published;
        // a failed call) is unknown, never 0.
        DWORD userAreaSize = 0;
        const FT_STATUS sized = FT_EE_UASize(device.Handle(), &userAreaSize);
        ShowUserAreaSize(sized == FT_OK ? std::optional<DWORD>(userAreaSize) : std::nullopt);
    }
    device.Close();
    if (!outcome.recordErrors.empty()) FBoxes.Beep();
    for (const Message& unrecorded : outcome.recordErrors) Notify(unrecorded);
    if (outcome.message) Notify(*outcome.message);
    if (outcome.chipIdError) ReportEscapedError(*outcome.chipIdError);
    if (outcome.reloadCounter) SetCounterText("");
    // A programmed board whose record failed is never reported done.
    if (outcome.kind == ClickOutcome::Kind::Programmed && outcome.recordErrors.empty())
        Notify(Notice::Programmed);
    // The settings are read again after a programming, and after another
    // front moved the counter; a refusal keeps what the window has.
    if (outcome.kind == ClickOutcome::Kind::Programmed || outcome.reloadCounter) LoadSettings();
}

void TMainForm::Button2Click() {
    FDryRunSerial.reset();
    FLastAttemptedSerial.reset();
    // Nothing more is programmed until the log line and the record of a
    // board already programmed are kept.
    if (!FDryRun) {
        std::optional<Message> pending = WritePendingLogLine();
        if (!pending) pending = WritePendingRecord();
        if (pending) {
            Notify(*pending);
            return;
        }
    }
    if (AttachedDeviceCount() != 1) {
        Notify(Notice::NotExactlyOneDevice);
        return;
    }
    // Settings that could not be read at the last reading are read again;
    // until that succeeds nothing is programmed.
    if (!FSettingsRead) {
        LoadSettings();
        if (!FSettingsRead) return;
    }
    OpenedDevice device;
    const std::optional<std::string> serial = SerialToProgram();
    if (!serial) return;
    // Texts the board's chip does not take, and an EEPROM with nothing to
    // program over, are refused before a serial is reserved or used up. The
    // one reading serves that and the board's own serial.
    const EepromReading board(device.Handle(), 0);
    if (const std::optional<Message> refusal = ChipRefusalMessage(
            SettingsForRecord(), FDescription, *serial, ListedDeviceType(device.Handle()), board.Status())) {
        Notify(*refusal);
        return;
    }
    if (!BoardMayTake(board.SerialNumber(), *serial)) return;
    std::optional<platform::AppendFile> log;
    if (!OpenLog(log, *serial)) return;
    ReportOutcome(device, ProgramWithSettingsLocked(device, *serial, log ? &*log : nullptr));
}

}  // namespace kalvane
