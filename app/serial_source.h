// Where the serials of "SaveInfo()" come from and where their use is kept.
// Three sources, one interface:
// - FileCounter: the counter SN of the settings file;
// - SeriesCounter: a series in the factory database ([Database]), with
//   the spool of records the database did not take;
// - NoSerials: NOSERIALNUMBER, a line that programs no serial at all.
// TMainForm holds one (made by MakeSerialSource) and never asks which; the
// rules that differ between them live in their own files.
//
// A source keeps the next serial as this front last read or stored it
// (Stored()), and the serial of a board that "ReadInfo()" took back
// (a rework). Its boxes are the form's: a question (a lower serial, the
// series back) is asked by the source that has it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notices.h"
#include "rules/database_settings.h"

namespace platform {
class ProfileReader;
class SettingsLock;
class Status;
}  // namespace platform

namespace kalvane {

class MessageBoxes;

// What a click asks a source to reserve, under the settings lock.
struct SerialAsk {
    std::string serial;       // formed from the box
    std::string counterText;  // the box as the operator left it
    // Reads the serial the board carries now (an EEPROM reading).
    std::function<std::string()> boardSerial;
    const platform::SettingsLock* lock = nullptr;  // the click's; null in a dry run without one
};

// The serial a click may program, durably reserved (or, in a dry run, the
// one it would reserve); or why not.
struct Reservation {
    std::optional<std::string> serial;
    std::optional<Message> refusal;  // nullopt with no serial: refused without a box
    bool reloadCounter = false;      // another front moved the counter meanwhile
};

// A serial sent to a board, as its record keeps it.
struct SerialUse {
    std::string serial;
    bool programmed = false;  // false: the write failed, the serial is used up
    std::string chipIdText;   // the log line's field; empty without a chip ID
    std::string location;     // where the board sits; empty where not kept
    std::chrono::system_clock::time_point when;
};

// Which source the settings ask for.
struct SourceChoice {
    bool noSerials = false;                  // NOSERIALNUMBER
    std::optional<DatabaseSettings> series;  // a usable [Database] section
};

class SerialSource {
public:
    // `prefix` and `settingsPath` are the form's own, as it last read them;
    // they outlive the source.
    SerialSource(const std::string& prefix, const std::string& settingsPath, MessageBoxes& boxes)
        : prefix_(prefix), settingsPath_(settingsPath), boxes_(boxes) {}
    virtual ~SerialSource() = default;
    SerialSource(const SerialSource&) = delete;
    SerialSource& operator=(const SerialSource&) = delete;

    // True when the settings' choice is this source as it stands.
    virtual bool Serves(const SourceChoice& choice) const = 0;

    // The next serial as this front last read or stored it; nullopt: none.
    const std::optional<std::string>& Stored() const { return stored_; }
    // Takes the stored serial a reading showed in the empty box, or the one
    // of the source this one replaces.
    void Remember(std::optional<std::string> stored) { stored_ = std::move(stored); }

    // ---- Reading the settings.
    // The next serial after a reading of the settings; a failure joins
    // `messages`.
    virtual std::optional<std::string> ReadNext(const platform::ProfileReader& ini,
                                                std::vector<Message>& messages) = 0;
    // True when the box always shows the source's next serial, whatever it
    // held (a series shared with other stations); false: only an empty box
    // takes it.
    virtual bool BoxFollows() const { return false; }
    // What a settings file read again has lost of what this source needs.
    virtual std::optional<Message> Lost(const platform::ProfileReader& ini) const = 0;
    // Records that wait in the spool (a dry run's reading); 0 where none can.
    virtual std::size_t Waiting() const { return 0; }

    // ---- "ReadInfo()".
    // Forgets the last board read: its rework and the operator's answer.
    virtual void ForgetBoard() { rework_.clear(); }
    // The serial the box shows for a board that carries `onBoard`: the
    // board's own, taken as a rework when it is older than the next one,
    // or the next one where the operator would not move a series back.
    virtual std::string BoxSerialFor(const std::string& onBoard) = 0;

    // ---- "SaveInfo()", in the click's order.
    // The serial formed from the box; nullopt, with the refusals' messages,
    // when it cannot be programmed.
    virtual std::optional<std::string> Form(const std::string& counterText,
                                            std::vector<Message>& refusals) const;
    // Before the lock: whether a board that carries `onBoard` may take
    // `serial` (one board, one serial; a lower serial on the operator's
    // word). Shows its own boxes.
    virtual bool MayTake(const std::string& onBoard, const std::string& serial) = 0;
    // Under the lock: the counter as the settings file has it now.
    virtual std::optional<Message> CheckUnderLock(const platform::ProfileReader& ini,
                                                  const std::string& counterText) = 0;
    // Under the lock: refuses a chip whose chip ID this source has just
    // programmed.
    virtual std::optional<Message> RefuseChip(const std::string& /*chipIdText*/) const {
        return std::nullopt;
    }
    // True when a record keeps where the board sits (read before the write).
    virtual bool KeepsLocation() const { return false; }
    // Reserves the serial before the board is touched.
    virtual Reservation Reserve(const SerialAsk& ask) = 0;
    // The dry run's: what Reserve would give, writing nothing.
    virtual Reservation Preview(const SerialAsk& ask) = 0;
    // The next serial to show once `serial` was sent to a board.
    std::string NextAfter(const std::string& serial) const;
    // Keeps a serial's use once the board is written; the message when its
    // record is not kept.
    virtual std::optional<Message> Record(const SerialUse& use) = 0;
    // Keeps a record that waits from an earlier click: nullopt when none
    // waits any more, else the refusal of every click meanwhile.
    virtual std::optional<Message> WritePending() { return std::nullopt; }
    // At close: the record that still waits, shown whole.
    virtual std::optional<Message> PendingAtClose() { return std::nullopt; }

    // ---- The close.
    // Under the settings lock: stores the box's counter (the settings
    // file), or moves the series forward to it; the refusal that keeps it.
    // `ini` is the settings file read under the lock, `unusable` why it
    // cannot be taken as read.
    virtual std::optional<Message> StoreAtClose(const platform::ProfileReader& ini,
                                                const std::string& counterText,
                                                const std::optional<Message>& unusable) = 0;
    // Lets the store at close lower the counter (the command line's
    // "read --take-counter --allow-lower"); a window never does.
    virtual void AllowLower() {}

protected:
    // One board, one serial: a board that carries a serial this source has
    // handed out goes through again only as a rework of its own serial.
    // Shows the box and gives false when it may not.
    bool BoardMayGoAgain(const std::string& onBoard, const std::string& serial);
    bool IsBelowStored(const std::string& serial) const;

    const std::string& prefix_;
    const std::string& settingsPath_;
    MessageBoxes& boxes_;
    std::optional<std::string> stored_;
    // The serial "ReadInfo()" read from a board below the stored one:
    // programming it again onto the board that carries it is a rework.
    std::string rework_;
};

// The refusal of a settings lock that was not taken.
Message LockRefusal(const platform::Status& lock, const std::string& settingsPath);

// The source the settings ask for. `dryRun`: a series opened read-only.
std::unique_ptr<SerialSource> MakeSerialSource(const SourceChoice& choice, const std::string& prefix,
                                               const std::string& settingsPath, MessageBoxes& boxes,
                                               bool dryRun);
// False in a build without the factory database layer: no SeriesCounter
// is ever made there.
bool SeriesCounterAvailable();

}  // namespace kalvane
