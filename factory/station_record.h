// The seam a front calls for one station's clicks on a shared series:
// reserve a serial, record the outcome. It holds the station's connection
// to the factory database ([Database] of its settings file) and the spool
// beside the settings file, so that a record the database does not take
// after programming is never lost.
//
// Order of a click: Open (connects, and replays the spool before anything
// else), Reserve, then the programming, then RecordProgrammed or
// RecordFailed. The caller holds the settings lock (platform/
// settings_lock.h) of `settingsPath` from Open to the record, as every
// front does from forming a serial to its record: the spool has no other
// writer meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "factory/record_spool.h"
#include "factory/series_record.h"
#include "factory/session.h"
#include "rules/database_settings.h"

namespace kalvane::factory {

class StationRecord {
public:
    // Nothing is connected yet. `settingsPath` is the settings file's full
    // path; the spool is SpoolPathOf(settingsPath).
    StationRecord(DatabaseSettings settings, const std::string& settingsPath);
    ~StationRecord();
    StationRecord(const StationRecord&) = delete;
    StationRecord& operator=(const StationRecord&) = delete;

    // Makes sure of a live connection whose schema is this program's
    // version (CheckSchemaVersion, one small statement), then replays the
    // spool. A connection held from before that has dropped meanwhile (the
    // server restarted, its backend ended) is made anew, once. An error
    // means: reserve nothing now (Refused or Unreachable: no database;
    // Schema: another schema version, or none; Spool: the spool holds a
    // record that a person must look at, and stays as it is).
    DbError Open();

    // Reserve(session, series, station, boardSerial, rework) on the open
    // connection; with `number`, ReserveNumber. When the connection turns
    // out to have dropped before the reservation's COMMIT went out
    // (nothing reserved), the reservation is sent once more on a new
    // connection; never after.
    ReserveOutcome Reserve(std::optional<std::int64_t> number = std::nullopt, bool backwardConfirmed = false,
                           const std::string& boardSerial = "", bool rework = false);
    // The series' prefix and next number.
    SeriesRead Series();
    // MoveSeries(session, series, number) on the open connection.
    MoveOutcome MoveSeries(std::int64_t number);

    // Where a record went.
    struct Recorded {
        bool inDatabase = false;      // the database holds it
        bool spooled = false;         // it waits in the spool
        DbError error;                // why the database did not take it
        platform::Status spoolWrite;  // the spool's append, when it was tried
    };
    // Records `serial` as programmed at `when`, in the database, or, when
    // the database does not take it (gone, refusing, or no answer within the
    // session's statement timeout and margin), in the spool. Neither:
    // spoolWrite says why the spool could not be written.
    Recorded RecordProgrammed(const std::string& serial, std::chrono::system_clock::time_point when,
                              const std::string& chipId, const std::string& location);
    // The same for a programming that failed: its serial is used up.
    Recorded RecordFailed(const std::string& serial, std::chrono::system_clock::time_point when);

    const std::string& SpoolFile() const { return spoolPath_; }

private:
    // A connection whose schema is this program's: the one held when it
    // answers, else a new one.
    DbError Connect();
    ReserveOutcome ReserveOnce(std::optional<std::int64_t> number, bool backwardConfirmed,
                               const std::string& boardSerial, bool rework);
    Recorded Record(const PendingRecord& record);

    DatabaseSettings settings_;
    std::string spoolPath_;
    std::unique_ptr<Session> session_;
};

}  // namespace kalvane::factory
