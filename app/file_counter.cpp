#include "app/file_counter.h"

#include "app/message_boxes.h"
#include "platform/code_page.h"
#include "platform/profile.h"
#include "platform/settings_lock.h"
#include "rules/serial_number.h"
#include "rules/settings_rules.h"

namespace kalvane {

namespace {

std::string Display(const std::string& cp1250) {
    return platform::Cp1250ToUtf8(cp1250);
}

// SN as the settings file holds it; nullopt when the file has no such key
// (a new line), which differs from a key with an empty value.
std::optional<std::string> ReadStoredSerial(const platform::ProfileReader& ini) {
    return ini.Find(settings::kSerialSection, settings::kSerialNumberKey);
}

}  // namespace

std::optional<std::string> FileCounter::ReadNext(const platform::ProfileReader& ini, std::vector<Message>&) {
    return ReadStoredSerial(ini);
}

std::optional<Message> FileCounter::Lost(const platform::ProfileReader& ini) const {
    if (stored_ && !ReadStoredSerial(ini)) return Message{Notice::SerialKeyLost, {settingsPath_}};
    return std::nullopt;
}

std::string FileCounter::BoxSerialFor(const std::string& onBoard) {
    // Taking an older board's serial back is a rework of that board: its own
    // serial may go onto it again, and the stored counter stays.
    if (IsBelowStored(onBoard)) {
        boxes_.Show(Notice::OlderSerial, {Display(onBoard), Display(*stored_)});
        rework_ = onBoard;
    }
    return onBoard;
}

bool FileCounter::MayTake(const std::string& onBoard, const std::string& serial) {
    if (!stored_) return true;
    if (!BoardMayGoAgain(onBoard, serial)) return false;
    // A lower serial on any other board repeats a serial: only on the
    // operator's explicit word (a command line never gives it).
    const bool carriesIt = !serial.empty() && onBoard == serial;
    return !IsBelowStored(serial) || carriesIt ||
           boxes_.Ask(Notice::LowerSerial, {Display(serial), Display(*stored_)});
}

std::optional<Message> FileCounter::CheckUnderLock(const platform::ProfileReader& ini,
                                                   const std::string& counterText) {
    const std::optional<std::string> inFile = ReadStoredSerial(ini);
    if (inFile != stored_) {
        // A counter that went back in the file (restored, edited) is not
        // followed: the series goes on from this front's.
        if (inFile && stored_ && SerialIsBelow(prefix_, *inFile, *stored_)) {
            Message wentBack{Notice::CounterWentBack, {Display(*inFile), Display(*stored_)}};
            stored_ = inFile;
            return wentBack;
        }
        // Another window or station has programmed from this file since this
        // window took its counter: programming on would repeat its serials.
        return Message{Notice::CounterMoved, {}};
    }
    // An SN that is there but gives no counter (emptied, or of another
    // prefix) must not restart the series at zero unnoticed.
    if (counterText.empty() && inFile && GivesNoCounter(prefix_, *inFile))
        return Message{Notice::NoCounter, {Display(*inFile), Display(prefix_)}};
    return std::nullopt;
}

Reservation FileCounter::Reserve(const SerialAsk& ask) {
    // The next serial reaches the settings file before this one reaches the
    // device: however the program ends from here on, its next start never
    // programs this serial again. A store that fails raises its error, with
    // the device untouched.
    const std::optional<std::string> next = FollowingSerial(prefix_, ask.serial);
    if (!next) return {std::nullopt, Message{Notice::CounterExhausted, {}}};
    // A rework (or a confirmed lower serial) leaves a later stored counter
    // as it is: no store lowers the series.
    if (!IsBelowStored(*next)) Store(*next);
    // Checked again after the store: another front that took the lock on a
    // new lock file before this store read the counter this click stored
    // over; the serial is then used up, never programmed twice.
    if (ask.lock != nullptr && !ask.lock->StillNamed())
        return {std::nullopt, Message{Notice::SettingsLockLost, {settingsPath_}}};
    rework_.clear();
    return {ask.serial, std::nullopt};
}

std::optional<Message> FileCounter::StoreAtClose(const platform::ProfileReader& ini,
                                                 const std::string& counterText,
                                                 const std::optional<Message>& unusable) {
    const std::string serial = FilledSerial(prefix_, counterText);
    if (HasControlCharacter(serial)) return Message{Notice::ControlCharacter, {}};
    if (unusable) return unusable;
    const std::optional<std::string> inFile = ReadStoredSerial(ini);
    // Another front has moved the counter since this window last read or
    // stored it: its value stands, this window's would go back.
    if (ini.Result().Ok() && inFile != stored_)
        return Message{Notice::CounterMovedAtClose, {Display(inFile.value_or("")), Display(serial)}};
    // The series never runs backwards by itself: a lower counter in the box
    // (typed, or read from an older board) is not stored.
    if (inFile && !allowLower_ && SerialIsBelow(prefix_, serial, *inFile))
        return Message{Notice::CounterLowerAtClose, {Display(serial), Display(*inFile)}};
    Store(serial);
    return std::nullopt;
}

void FileCounter::Store(const std::string& serial) {
    platform::WriteProfileString(settingsPath_, settings::kSerialSection, settings::kSerialNumberKey, serial);
    stored_ = serial;
}

}  // namespace kalvane
