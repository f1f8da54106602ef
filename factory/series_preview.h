// A dry run's view of one station's series: what StationRecord's Open and
// Reserve would find now, found by reading alone. The spool is read and
// checked line by line against the database, never replayed; the session
// may only read. So a dry run refuses what a click would refuse and leaves
// the database, the spool and the settings' folder as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "factory/series_record.h"
#include "factory/session.h"
#include "rules/database_settings.h"

namespace kalvane::factory {

// The spool as a replay would find it.
struct SpoolCheck {
    std::size_t records = 0;  // records that wait; none for a missing spool
    DbError error;            // Spool: not a file, unreadable, a line malformed or torn, or a
                              // record the database contradicts; else the server's failure
};

// Reads and parses the spool at `spoolPath`, then checks each record
// against the database as a replay would write it: a record whose serial
// has no row, a programmed record against a failed row or a failed one
// against a programmed row, or a time the server does not take, stops the
// replay (Spool). Writes nothing.
SpoolCheck CheckSpoolRecords(Session& session, const std::string& spoolPath);

// What Reserve (`number` nullopt) or ReserveNumber would give now: the serial
// it would reserve (`reserved`), the row that holds it already (`used`),
// `backward`, or why not (Schema: no such series; Rejected: a serial the
// series cannot form). Reads only; nothing changes.
ReserveOutcome PreviewReserve(Session& session, const std::string& series, std::optional<std::int64_t> number,
                              bool backwardConfirmed);

// One station's series for a dry run, on a session of its own that the
// server keeps read-only.
class SeriesPreview {
public:
    // Nothing is connected yet. `settingsPath` is the settings file's full
    // path; the spool is SpoolPathOf(settingsPath).
    SeriesPreview(DatabaseSettings settings, const std::string& settingsPath);
    ~SeriesPreview();
    SeriesPreview(const SeriesPreview&) = delete;
    SeriesPreview& operator=(const SeriesPreview&) = delete;

    // Connects when not connected (again after a connection broke), checks
    // the schema's version, then the spool (CheckSpoolRecords). An error
    // means that a click's Open would fail alike: Refused or Unreachable,
    // Schema, or Spool.
    SpoolCheck Open();
    // The series' prefix and next number.
    SeriesRead Series();
    // PreviewReserve on the open connection.
    ReserveOutcome Reserve(std::optional<std::int64_t> number, bool backwardConfirmed);

private:
    // The open session, connecting first; null with `error` set when none.
    Session* Connected(DbError& error);

    DatabaseSettings settings_;
    std::string spoolPath_;
    std::unique_ptr<Session> session_;
};

}  // namespace kalvane::factory
