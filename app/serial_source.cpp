/*
 * Holds the checks the sources share and picks which source to build. Form vets the box's text;
 * IsBelowStored, BoardMayGoAgain and NextAfter then weigh a serial against stored_, which a
 * reading or a reservation has to fill beforehand. While stored_ is empty nothing counts as below
 * it, so BoardMayGoAgain lets every board through.
 */
#include "app/serial_source.h"

#include "app/file_counter.h"
#include "app/message_boxes.h"
#include "app/no_serials.h"
#include "app/series_counter.h"
#include "platform/code_page.h"
#include "platform/settings_lock.h"
#include "rules/serial_number.h"

namespace kalvane {

std::optional<std::string> SerialSource::Form(const std::string& counterText,
                                              std::vector<Message>& refusals) const {
    // The serial is formed once for this device; a serial that had to be
    // cut, holds a control character or cannot be advanced is refused before
    // anything is written.
    const FullSerial formed = FormFullSerial(prefix_, counterText);
    if (formed.tooLong) {
        refusals.push_back({Notice::SerialCut, {}});
        refusals.push_back({Notice::CounterExhausted, {}});
        return std::nullopt;
    }
    if (HasControlCharacter(formed.text)) {
        refusals.push_back({Notice::ControlCharacter, {}});
        return std::nullopt;
    }
    if (!FollowingSerial(prefix_, formed.text)) {
        refusals.push_back({Notice::CounterExhausted, {}});
        return std::nullopt;
    }
    return formed.text;
}

std::string SerialSource::NextAfter(const std::string& serial) const {
    // The stored serial wins even after a lower rework: with 120 stored, programming 87 again
    // still leads to 120. `serial` is advanced only when nothing is stored.
    return stored_.value_or(NextSerialText(prefix_, serial));
}

bool SerialSource::IsBelowStored(const std::string& serial) const {
    return stored_ && SerialIsBelow(prefix_, serial, *stored_);
}

bool SerialSource::BoardMayGoAgain(const std::string& onBoard, const std::string& serial) {
    // Two empty strings must not match: rework_ is empty after ForgetBoard(), so they would pass
    // as a rework.
    const bool carriesIt = !serial.empty() && onBoard == serial;
    // With 120 stored, a board carrying 125 passes, while one carrying 87 passes only if 87 is
    // asked for again and rework_ holds 87.
    if (!IsBelowStored(onBoard) || (carriesIt && serial == rework_)) return true;
    boxes_.Show(Notice::BoardInSeries, {platform::Cp1250ToUtf8(onBoard)});
    return false;
}

Message LockRefusal(const platform::Status& lock, const std::string& settingsPath) {
    if (lock.IsBusy()) return Message{Notice::SettingsBusy, {}};
    return Message{Notice::SettingsLockFailed, {settingsPath, lock.SystemText()}};
}

std::unique_ptr<SerialSource> MakeSerialSource(const SourceChoice& choice, const std::string& prefix,
                                               const std::string& settingsPath, MessageBoxes& boxes,
                                               bool dryRun) {
    if (choice.noSerials) return std::make_unique<NoSerials>(prefix, settingsPath, boxes);
    if (choice.series) {
        // Null in a build without the database layer; control then falls through to FileCounter.
        if (std::unique_ptr<SerialSource> series =
                MakeSeriesCounter(*choice.series, prefix, settingsPath, boxes, dryRun))
            return series;
    }
    return std::make_unique<FileCounter>(prefix, settingsPath, boxes);
}

}  // namespace kalvane
