#include "app/Unit1.h"

#include <cstring>
#include <exception>
#include <vector>

#include "app/message_boxes.h"
#include "app/opened_device.h"
#include "ftdi/chip_id.h"
#include "ftdi/ftd2xxEx.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/settings_lock.h"
#include "platform/user_settings_folder.h"
#include "platform/write_through_append.h"
#include "rules/command_line.h"
#include "rules/production_log.h"
#include "rules/program_identity.h"
#include "rules/programming_record.h"
#include "rules/serial_number.h"
#include "rules/settings_encoding.h"
#include "rules/settings_rules.h"

namespace kalvane {

namespace {

const char* const kNotExactlyOneDevice = "Není připojeno právě jedno FTDI.";
const char* const kSerialCut = "Sériové číslo je moc dlouhé. Bude zkráceno.";
const char* const kNothingProgrammedChangeCounter =
    "Nic nebylo naprogramováno.\r\nZměňte prefix nebo počítadlo sériových čísel.";
const char* const kControlCharacters =
    "Sériové číslo obsahuje řídicí znak (například konec řádku nebo tabulátor).\r\n"
    "Nic nebylo naprogramováno ani uloženo.";
const char* const kSettingsBusy = "Nastavení právě používá jiná stanice.\r\nZkuste to znovu.";
const char* const kCounterMoved =
    "Počítadlo v souboru nastavení se mezitím změnilo (jiné okno nebo stanice).\r\n"
    "Nic nebylo naprogramováno; počítadlo bylo načteno znovu.";
const char* const kLogOpenFailed = "Nelze otevřít logfile ";
const char* const kLogWriteFailed = "Chyba při zápisu do logifle ";
const char* const kSettingsPathMissing =
    "Za parametrem -I chybí soubor nastavení.\r\nProgram nic nenačte ani neuloží a skončí.";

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
    // No value of a settings file holds this byte sequence.
    const std::string absent("\x01\x02<no SN>\x02\x01");
    std::string value = ini.ReadString(settings::kSerialSection, settings::kSerialNumberKey, absent);
    if (value == absent) return std::nullopt;
    return value;
}

std::string UnreadableSettingsText(const std::string& path, const std::string& systemText) {
    return "Soubor nastavení nelze přečíst: " + path + "\r\n" + systemText +
           "\r\nPlatí dosavadní nastavení a nic se neprogramuje, dokud soubor nepůjde přečíst.";
}

}  // namespace

TMainForm::TMainForm(FormControls& controls, MessageBoxes& boxes, Startup startup)
    : FControls(controls),
      FBoxes(boxes),
      FStartup(std::move(startup)),
      FClock([] { return std::chrono::system_clock::now(); }) {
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
        ShowError(kSettingsPathMissing);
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
    // Without serial numbers the stored counter is left as it is; without a
    // settings file ever read there is nothing this window may store.
    if (FDriverMissing || FSettingsPathMissing || FNoSerialNumber || !FSettingsRead) return true;
    const std::string serial = StoredSerialText();
    if (HasControlCharacter(serial)) {
        ShowError(kControlCharacters);
        return false;
    }
    bool held = false;
    std::optional<std::string> movedTo;
    {
        const platform::SettingsLock lock(FIniFileName);
        held = lock.Held();
        if (held) {
            const platform::ProfileReader ini(FIniFileName);
            const std::optional<std::string> inFile = ReadStoredSerial(ini);
            // Another front has moved the counter since this window last read
            // or stored it: its value stands, this window's would go back.
            if (ini.Source() == platform::ProfileSource::Read && inFile != FStoredSerial) {
                movedTo = inFile.value_or("");
            } else {
                SaveNextSerial(serial);
                FStoredSerial = serial;
            }
        }
    }
    if (!held) {
        ShowError(kSettingsBusy);
        return false;
    }
    if (movedTo)
        ShowError("Počítadlo v souboru nastavení mezitím změnilo jiné okno nebo stanice na \"" +
                  platform::Cp1250ToUtf8(*movedTo) + "\".\r\nPočítadlo tohoto okna \"" +
                  platform::Cp1250ToUtf8(serial) + "\" se neuloží.");
    return true;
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
    FBoxes.Show(BoxKind::Error, title, EscapedErrorText(message));
}

void TMainForm::ShowError(const std::string& text) {
    if (FHeldErrors != nullptr) {
        FHeldErrors->push_back(text);
        return;
    }
    FBoxes.Show(BoxKind::Error, kErrorTitle, text);
}

// ---- Settings ------------------------------------------------------------------

void TMainForm::LoadSettings() {
    // The settings are read under the settings lock, so that a reading never
    // falls in the middle of another front's store: on Windows a store
    // replaces the file, and a reader in between finds it missing or held.
    // The reading's boxes are shown once the lock is released; a lock not
    // had in time leaves the plain reading.
    std::vector<std::string> errors;
    {
        const platform::SettingsLock lock(FIniFileName);
        FHeldErrors = &errors;
        try {
            ReadSettings();
        } catch (...) {
            FHeldErrors = nullptr;
            throw;
        }
        FHeldErrors = nullptr;
    }
    for (const std::string& text : errors) ShowError(text);
}

void TMainForm::ReadSettings() {
    const platform::ProfileReader ini(FIniFileName);
    FSettingsRead = ini.Source() != platform::ProfileSource::Unreadable;
    if (!FSettingsRead) {
        ShowError(UnreadableSettingsText(FIniFileName, ini.SystemText()));
        return;
    }
    FPrefix = ini.ReadString(settings::kSerialSection, settings::kPrefixKey, settings::kDefaultPrefix);
    FVendorId = Low16(
        ReadIntegerSetting(ini, settings::kUsbSection, settings::kVendorIdKey, settings::kDefaultVendorId));
    FProductId = Low16(
        ReadIntegerSetting(ini, settings::kUsbSection, settings::kProductIdKey, settings::kDefaultProductId));
    FDescription = ini.ReadString(settings::kUsbSection, settings::kDescriptionKey, "");
    FMaxPower = Low16(
        ReadIntegerSetting(ini, settings::kUsbSection, settings::kMaxPowerKey, settings::kDefaultMaxPower));
    const std::string optionList = ini.ReadString(settings::kUsbSection, settings::kSpecialOptionsKey, "");

    OptionFlags flags;
    for (const std::string& item : SplitOptionList(optionList)) {
        if (!ApplyOptionKeyword(item, flags))
            ShowError("Chyba!!!\r\nNeznámý opšn \"" + platform::Cp1250ToUtf8(item) + "\"");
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

    FLogFileName = ini.ReadString(settings::kSerialSection, settings::kLogFileKey, "");
    if (!FLogFileName.empty()) FLogFileName = platform::FullPath(platform::Cp1250ToUtf8(FLogFileName));
    RefreshSerialDisplay();
    // FTDI's Linux library lists a device with the product's own IDs only
    // when told; without this, a programmed device vanishes once re-plugged.
    IncludeVidPid(FVendorId, FProductId);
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
    const std::string warning = Utf8SettingsWarning(FIniFileName, texts);
    if (!warning.empty()) ShowError(warning);
}

void TMainForm::RefreshSerialDisplay() {
    const std::optional<std::string> stored = ReadStoredSerial(platform::ProfileReader(FIniFileName));
    std::string next = stored.value_or("");
    // The counter comes from the file only into an empty box; the window
    // then remembers the value it started from.
    if (CounterText().empty()) {
        ShowSerialNumber(next);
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

FullSerial TMainForm::GetFullSerial() {
    if (FNoSerialNumber) return {"", false};
    FullSerial serial = FormFullSerial(FPrefix, CounterText());
    if (serial.tooLong) ShowError(kSerialCut);
    return serial;
}

std::string TMainForm::StoredSerialText() const {
    return FNoSerialNumber ? std::string() : FilledSerial(FPrefix, CounterText());
}

void TMainForm::ShowSerialNumber(const std::string& fullSerial) {
    if (FNoSerialNumber) return;
    if (const auto counter = CounterTextOf(FPrefix, fullSerial))
        SetCounterText(*counter);
    else
        ShowError("Sériové číslo \"" + platform::Cp1250ToUtf8(fullSerial) + "\" nedodrželo správný prefix " +
                  platform::Cp1250ToUtf8(FPrefix));
}

std::string TMainForm::NextSerial(const std::string& fullSerial) {
    return NextSerialText(FPrefix, fullSerial);
}

void TMainForm::SaveNextSerial(const std::string& fullSerial) {
    platform::WriteProfileString(FIniFileName, settings::kSerialSection, settings::kSerialNumberKey,
                                 fullSerial);
}

// ---- Production log ----------------------------------------------------------------

std::optional<std::string> TMainForm::AppendLogLine(platform::AppendFile* log, const std::string& fullSerial,
                                                    const std::string& chipIdText) {
    // The device is programmed when its line is formed: a front that reports
    // outcomes (the command line) tells a failure after this from one before.
    FLastProgrammed = ProgrammedDevice{fullSerial, chipIdText};
    if (log == nullptr) return std::nullopt;
    const std::string line =
        LogLine(fullSerial, platform::Utf8ToCp1250(LogDateTimeText(FClock())), chipIdText);
    const platform::AppendResult result = log->Append(line);
    if (result.outcome == platform::AppendResult::Outcome::Written) return std::nullopt;
    return kLogWriteFailed + FLogFileName + "\r\n" + result.systemText;
}

void TMainForm::ShowUserAreaSize(DWORD userAreaSize) {
    FUserAreaSize = userAreaSize;
    FControls.SetLabelText(FormLabel::Label4, "Volné místo: " + std::to_string(userAreaSize) + " bytů.");
}

// ---- "ReadInfo()" -------------------------------------------------------------------

void TMainForm::Button1Click() {
    if (AttachedDeviceCount() != 1) {
        ShowError(kNotExactlyOneDevice);
        return;
    }
    OpenedDevice device;
    // A failed open or read leaves the zeroed buffers: an empty serial text.
    ReadBuffers buffers;
    FT_PROGRAM_DATA data = MakeReadRecord(buffers);
    FT_EE_Read(device.Handle(), &data);
    const std::string serial(buffers.serialNumber.data(),
                             strnlen(buffers.serialNumber.data(), buffers.serialNumber.size()));
    device.Close();
    // A station that programs on from an older device's number repeats
    // serials: the operator is told before the counter takes it.
    if (!FNoSerialNumber && FStoredSerial && SerialIsBelow(FPrefix, serial, *FStoredSerial)) {
        FBoxes.Show(BoxKind::Warning, kWarningTitle,
                    "Zařízení má sériové číslo \"" + platform::Cp1250ToUtf8(serial) +
                        "\", nižší než další uložené číslo \"" + platform::Cp1250ToUtf8(*FStoredSerial) +
                        "\".\r\nProgramování od tohoto čísla zopakuje už použitá sériová čísla.");
    }
    ShowSerialNumber(serial);
    // Taking a device's serial back into the counter is a deliberate rework:
    // programming it again gives it the serial it carries.
    FLastProgrammedSerial.clear();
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

std::string TMainForm::ChipIdLogField(FT_HANDLE& handle, std::optional<std::string>& error) {
    // The device is programmed now: no error of the chip-ID step may stop
    // the click or wait for the operator before the log line and the store.
    // The error is handed back for the report after them, and the line
    // records the chip ID as unread.
    const ChipIdReading reading = ReadChipId(handle);
    if (!reading.error.empty()) error = reading.error;
    return ChipIdText(reading.outcome == ChipIdReading::Outcome::Read ? reading.chipId : 0);
}

std::optional<std::string> TMainForm::ReserveNextSerial(const std::string& serial) {
    if (FNoSerialNumber) return std::string();
    std::optional<std::string> next = FollowingSerial(FPrefix, serial);
    if (!next) return std::nullopt;
    SaveNextSerial(*next);
    FStoredSerial = next;
    return next;
}

std::string TMainForm::DeviceSerial(OpenedDevice& device) {
    ReadBuffers buffers;
    FT_PROGRAM_DATA data = MakeReadRecord(buffers);
    if (FT_EE_Read(device.Handle(), &data) != FT_OK) return std::string();
    return std::string(buffers.serialNumber.data(),
                       strnlen(buffers.serialNumber.data(), buffers.serialNumber.size()));
}

std::optional<TMainForm::Refusal> TMainForm::ProgramUnderLock(OpenedDevice& device, std::string& serial,
                                                              platform::AppendFile* log,
                                                              RecordOutcome& programmed) {
    const platform::ProfileReader ini(FIniFileName);
    if (ini.Source() == platform::ProfileSource::Unreadable)
        return Refusal{UnreadableSettingsText(FIniFileName, ini.SystemText())};
    if (!FNoSerialNumber) {
        // Another window or station has programmed from this file since this
        // window took its counter: programming on would repeat its serials.
        const std::optional<std::string> inFile = ReadStoredSerial(ini);
        if (inFile != FStoredSerial) return Refusal{kCounterMoved, true};
        // An SN that is there but gives no counter (emptied, or of another
        // prefix) must not restart the series at zero unnoticed.
        if (CounterText().empty() && inFile && GivesNoCounter(FPrefix, *inFile)) {
            return Refusal{
                "Uložené sériové číslo \"" + platform::Cp1250ToUtf8(*inFile) + "\" nemá prefix " +
                platform::Cp1250ToUtf8(FPrefix) +
                " ani počítadlo.\r\nZadejte počítadlo sériových čísel; nic nebylo naprogramováno."};
        }
        // An extra or held key on the device just programmed would give it
        // a second serial and the log a line for a serial no device keeps.
        if (!FLastProgrammedSerial.empty() && DeviceSerial(device) == FLastProgrammedSerial) {
            return Refusal{"Zařízení už má sériové číslo " + platform::Cp1250ToUtf8(FLastProgrammedSerial) +
                           ", které toto okno právě naprogramovalo.\r\nNic nebylo naprogramováno; připojte "
                           "další zařízení."};
        }
    }

    // The factory chip ID is read before programming, so that nothing but
    // the programming itself stands between it and the log line.
    if (FStoreChipId) programmed.chipIdText = ChipIdLogField(device.Handle(), programmed.chipIdError);

    // The next serial reaches the settings file before this one reaches the
    // device: however the program ends from here on, its next start never
    // programs this serial again. A store that fails raises its error, with
    // the device untouched.
    const std::optional<std::string> next = ReserveNextSerial(serial);
    if (!next) return Refusal{kNothingProgrammedChangeCounter};

    std::string description = FDescription;
    FT_PROGRAM_DATA record = MakeProgrammingRecord(SettingsForRecord(), description.data(), serial.data());
    const FT_STATUS status = FT_EE_Program(device.Handle(), &record);
    // The counter moves on whether or not the write succeeded: a failed
    // write may have left this serial in the EEPROM, so it is used up.
    ShowSerialNumber(NextSerial(serial));
    if (status != FT_OK) {
        return Refusal{"Programování EEPROM se nepovedlo!\r\nChyba číslo " +
                       FtStatusName(static_cast<std::int8_t>(status & 0xFF)) + "."};
    }
    // The device's record comes right after its programming: the log line
    // here, the counter stored by the reservation above.
    FLastProgrammedSerial = serial;
    programmed.logError = AppendLogLine(log, serial, programmed.chipIdText);
    return std::nullopt;
}

void TMainForm::Button2Click() {
    if (AttachedDeviceCount() != 1) {
        ShowError(kNotExactlyOneDevice);
        return;
    }
    // Settings that could not be read at the last reading are read again;
    // until that succeeds nothing is programmed.
    if (!FSettingsRead) {
        LoadSettings();
        if (!FSettingsRead) return;
    }
    OpenedDevice device;

    // The serial is formed once for this device; a serial that had to be
    // cut, holds a control character or cannot be advanced is refused before
    // anything is written.
    const FullSerial formed = GetFullSerial();
    if (formed.tooLong) {
        ShowError(kNothingProgrammedChangeCounter);
        device.Close();
        return;
    }
    std::string serial = formed.text;
    if (HasControlCharacter(serial)) {
        ShowError(kControlCharacters);
        device.Close();
        return;
    }
    if (!FNoSerialNumber && !FollowingSerial(FPrefix, serial)) {
        ShowError(kNothingProgrammedChangeCounter);
        device.Close();
        return;
    }

    // The log is opened, and its writers' lock tried, before anything is
    // written: a device is never programmed without a place for its line.
    std::optional<platform::AppendFile> log;
    if (!FLogFileName.empty()) {
        log.emplace(FLogFileName);
        if (log->OpenResult().outcome != platform::AppendResult::Outcome::Written) {
            device.Close();
            FBoxes.Beep();
            ShowError(kLogOpenFailed + FLogFileName + "\r\n" + log->OpenResult().systemText);
            return;
        }
    }

    // From the stored counter to the device's durable record, every front
    // that shares the settings file waits for this one; no box is shown
    // while the lock is held.
    RecordOutcome programmed;
    std::optional<Refusal> refusal;
    {
        const platform::SettingsLock lock(FIniFileName);
        refusal = lock.Held() ? ProgramUnderLock(device, serial, log ? &*log : nullptr, programmed)
                              : Refusal{kSettingsBusy};
    }
    if (refusal) {
        device.Close();
        ShowError(refusal->text);
        if (refusal->reloadCounter) {
            SetCounterText("");
            LoadSettings();
        }
        return;
    }

    DWORD userAreaSize = 0;
    FT_EE_UASize(device.Handle(), &userAreaSize);
    ShowUserAreaSize(userAreaSize);
    device.Close();

    if (programmed.logError) {
        FBoxes.Beep();
        ShowError(*programmed.logError);
    }
    if (programmed.chipIdError) ReportEscapedError(*programmed.chipIdError);
    FBoxes.Show(BoxKind::Information, kInformationTitle, "Programování OK");
    LoadSettings();
}

}  // namespace kalvane
