/*
 * Keeps one station's database session and its spool file working together. A reservation, a
 * series read or a series move opens the session first if none is held, and that opening also
 * replays the spool. Recording an outcome never connects: it uses the session at hand and turns to
 * the spool on any error. The session pointer is the shared state, and resetting it is what makes
 * the next reservation, read or move connect again.
 */
#include "factory/station_record.h"

#include <utility>

#include "factory/schema.h"

namespace kalvane::factory {

StationRecord::StationRecord(DatabaseSettings settings, const std::string& settingsPath)
    : settings_(std::move(settings)), spoolPath_(SpoolPathOf(settingsPath)) {}

StationRecord::~StationRecord() = default;

DbError StationRecord::Connect() {
    // Broken() is asked twice because a dropped connection can still look sound until a statement
    // runs on it; the schema check is that statement. An error on a connection that still lives is
    // returned without a second attempt.
    if (session_ && !session_->Broken()) {
        DbError checked = CheckSchemaVersion(*session_);
        // A connection that dropped since its last use fails only now.
        if (!session_->Broken()) {
            if (checked) session_.reset();
            return checked;
        }
    }
    session_ = std::make_unique<Session>(settings_.connection);
    DbError error = session_->OpenError();
    if (!error) error = CheckSchemaVersion(*session_);
    // A session that failed to open or to pass the schema check is not kept, so later calls cannot
    // mistake it for a usable one.
    if (error) session_.reset();
    return error;
}

DbError StationRecord::Open() {
    if (DbError error = Connect()) return error;
    return ReplaySpool(*session_, spoolPath_).error;
}

ReserveOutcome StationRecord::ReserveOnce(std::optional<std::int64_t> number, bool backwardConfirmed,
                                          const std::string& boardSerial, bool rework) {
    if (!session_) {
        ReserveOutcome outcome;
        if ((outcome.error = Open())) return outcome;
    }
    if (number)
        return ReserveNumber(*session_, settings_.series, settings_.station, *number, backwardConfirmed,
                             boardSerial, rework);
    // The qualifier is needed: inside the class, the member Reserve hides the free function of
    // that name.
    return factory::Reserve(*session_, settings_.series, settings_.station, boardSerial, rework);
}

ReserveOutcome StationRecord::Reserve(std::optional<std::int64_t> number, bool backwardConfirmed,
                                      const std::string& boardSerial, bool rework) {
    ReserveOutcome outcome = ReserveOnce(number, backwardConfirmed, boardSerial, rework);
    // Dropped before the COMMIT went out: the server rolled it back, and a
    // new connection may send it once more. After the COMMIT, never: the
    // row may stand, and a second one would be a second serial.
    if (outcome.error.kind == DbError::Kind::Unreachable && !outcome.commitSent && session_ &&
        session_->Broken()) {
        // With the session gone, ReserveOnce goes through Open, so the spool is replayed again
        // before the second attempt. There is no third: that attempt's outcome is returned
        // whatever it is.
        session_.reset();
        outcome = ReserveOnce(number, backwardConfirmed, boardSerial, rework);
    }
    return outcome;
}

// Unlike Reserve, this does not replace a held session that has dropped; Open does.
SeriesRead StationRecord::Series() {
    if (!session_) {
        SeriesRead read;
        read.error = Open();
        if (read.error) return read;
    }
    return ReadSeries(*session_, settings_.series);
}

MoveOutcome StationRecord::MoveSeries(std::int64_t number) {
    if (!session_) {
        MoveOutcome outcome;
        outcome.error = Open();
        if (outcome.error) return outcome;
    }
    return factory::MoveSeries(*session_, settings_.series, number);
}

StationRecord::Recorded StationRecord::RecordProgrammed(const std::string& serial,
                                                        std::chrono::system_clock::time_point when,
                                                        const std::string& chipId,
                                                        const std::string& location) {
    return Record({PendingRecord::Outcome::Programmed, serial, UtcTimeText(when), chipId, location});
}

StationRecord::Recorded StationRecord::RecordFailed(const std::string& serial,
                                                    std::chrono::system_clock::time_point when) {
    return Record({PendingRecord::Outcome::Failed, serial, UtcTimeText(when), "", ""});
}

// The error stays set when the spool takes the record, so callers must look at inDatabase and
// spooled to learn whether it was kept.
StationRecord::Recorded StationRecord::Record(const PendingRecord& record) {
    Recorded recorded;
    if (session_) {
        recorded.error =
            record.outcome == PendingRecord::Outcome::Programmed
                ? MarkProgrammed(*session_, record.serial, record.at, record.chipId, record.location)
                : MarkFailed(*session_, record.serial);
    } else {
        recorded.error = {DbError::Kind::Unreachable, "not connected", ""};
    }
    if (!recorded.error) {
        recorded.inDatabase = true;
        return recorded;
    }
    recorded.spoolWrite = SpoolRecord(spoolPath_, record);
    recorded.spooled = recorded.spoolWrite.Ok();
    return recorded;
}

}  // namespace kalvane::factory
