/*
 * Answers what a reservation would give without making one. SeriesPreview holds one session, which
 * Connected opens on demand and makes read-only before handing it out; Open, Series and Reserve
 * all go through it. Open alone checks the schema version and then the spool, so it belongs before
 * the other two. CheckSpoolRecords stops at the first record that contradicts the database, and
 * PreviewReserve reads the series, forms the serial and looks for its row.
 */
#include "factory/series_preview.h"

#include <utility>
#include <vector>

#include "factory/record_spool.h"
#include "factory/schema.h"
#include "rules/serial_number.h"

namespace kalvane::factory {

namespace {

DbError SpoolError(const std::string& spoolPath, const std::string& why) {
    return {DbError::Kind::Spool, spoolPath + ": " + why, ""};
}

// Why the database contradicts `record` (its row's state, nullopt: no row);
// empty when a replay would write it.
std::string Contradiction(const PendingRecord& record, const Field& state) {
    // A reserved row, or one already in the record's own state, passes. Only the opposite final
    // state contradicts: a failed record against a programmed row gives "is recorded as
    // programmed, not failed".
    const bool programmed = record.outcome == PendingRecord::Outcome::Programmed;
    if (!state) return "the serial " + record.serial + " has no reservation";
    if (*state == (programmed ? "failed" : "programmed"))
        return "the serial " + record.serial + " is recorded as " + *state + ", not " +
               (programmed ? "programmed" : "failed");
    return std::string();
}

}  // namespace

SpoolCheck CheckSpoolRecords(Session& session, const std::string& spoolPath) {
    const SpoolRecords read = ReadSpool(spoolPath);
    if (read.error) return SpoolCheck{0, read.error};
    for (std::size_t line = 1; line <= read.records.size(); ++line) {
        const PendingRecord& record = read.records[line - 1];
        // The time is cast as the replay's update casts it: a time the
        // server refuses stops the replay too.
        Rows found = session.Run(
            "SELECT (SELECT state FROM kalvane.devices WHERE serial = $1), $2::timestamptz IS NOT NULL",
            {record.serial, record.at});
        const std::string where = "line " + std::to_string(line) + ": ";
        // A time the server refuses comes back as Rejected and is blamed on the spool's line; any
        // other failure is returned unchanged.
        if (found.error.kind == DbError::Kind::Rejected)
            return SpoolCheck{0, SpoolError(spoolPath, where + found.error.text)};
        if (found.error) return SpoolCheck{0, found.error};
        // The outer SELECT has no FROM and so gives a row even for an unknown serial; the state in
        // it is then NULL, which Contradiction takes as no reservation.
        const std::string contradiction =
            Contradiction(record, found.rows.empty() ? Field() : found.rows[0][0]);
        if (!contradiction.empty()) return SpoolCheck{0, SpoolError(spoolPath, where + contradiction)};
    }
    return SpoolCheck{read.records.size(), DbError()};
}

ReserveOutcome PreviewReserve(Session& session, const std::string& series, std::optional<std::int64_t> number,
                              bool backwardConfirmed) {
    ReserveOutcome outcome;
    const SeriesRead read = ReadSeries(session, series);
    if (read.error) {
        outcome.error = read.error;
        return outcome;
    }
    const std::int64_t next = read.state->nextNumber;
    // Without a number the series' next is asked for, which is never backward. With next at 120,
    // asking for 119 needs confirmation and 120 does not.
    const std::int64_t asked = number.value_or(next);
    if (asked < next && !backwardConfirmed) {
        outcome.backward = true;
        return outcome;
    }
    const FullSerial serial = FormFullSerial(read.state->prefix, std::to_string(asked));
    if (serial.tooLong || HasControlCharacter(serial.text)) {
        outcome.error = {DbError::Kind::Rejected,
                         "the series \"" + series + "\" cannot form a serial of 8 characters from " +
                             FilledSerial(read.state->prefix, std::to_string(asked)),
                         ""};
        return outcome;
    }
    Rows used = session.Run("SELECT state, station, reserved_at::text FROM kalvane.devices WHERE serial = $1",
                            {serial.text});
    if ((outcome.error = used.error)) return outcome;
    if (used.rows.empty()) {
        outcome.reserved = Reservation{serial.text, asked};
    } else {
        const std::vector<Field>& row = used.rows[0];
        outcome.used = UsedSerial{serial.text, row[0].value_or(""), row[1].value_or(""), row[2].value_or("")};
    }
    return outcome;
}

SeriesPreview::SeriesPreview(DatabaseSettings settings, const std::string& settingsPath)
    : settings_(std::move(settings)), spoolPath_(SpoolPathOf(settingsPath)) {}

SeriesPreview::~SeriesPreview() = default;

Session* SeriesPreview::Connected(DbError& error) {
    if (session_ && !session_->Broken()) return session_.get();
    // Replaces a broken session as well as a missing one. The read-only setting belongs to the
    // connection, so each new one must be given it again.
    session_ = std::make_unique<Session>(settings_.connection);
    error = session_->OpenError();
    // The server itself keeps this session from writing anything.
    if (!error) error = session_->RunScript("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    if (!error) return session_.get();
    // A session that failed to open or to become read-only is dropped, so that no later call picks
    // up one that may write.
    session_.reset();
    return nullptr;
}

SpoolCheck SeriesPreview::Open() {
    SpoolCheck check;
    Session* session = Connected(check.error);
    // Every start refuses a schema of another version, as a click's does.
    if (session && !(check.error = CheckSchemaVersion(*session)))
        return CheckSpoolRecords(*session, spoolPath_);
    return check;
}

SeriesRead SeriesPreview::Series() {
    SeriesRead read;
    // Without a session, read goes back with no state and with the error that Connected set.
    Session* session = Connected(read.error);
    return session ? ReadSeries(*session, settings_.series) : read;
}

ReserveOutcome SeriesPreview::Reserve(std::optional<std::int64_t> number, bool backwardConfirmed) {
    ReserveOutcome outcome;
    Session* session = Connected(outcome.error);
    return session ? PreviewReserve(*session, settings_.series, number, backwardConfirmed) : outcome;
}

}  // namespace kalvane::factory
