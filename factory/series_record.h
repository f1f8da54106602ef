// The factory's series and production record in PostgreSQL (the schema of
// install/postgresql/kalvane.sql): the counter that every station of a
// series shares, and one row per serial handed out. The database's primary
// key on the serial keeps one serial on one device, and the schema's
// functions (kalvane.reserve, record_programmed, record_failed,
// move_series), the only way a station's login changes anything, keep
// every series moving forward within its prefix's range, whatever the
// stations send. Each call runs on an open Session and returns its failure
// in DbError; texts are code page 1250.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "factory/session.h"

namespace kalvane::factory {

struct SeriesState {
    std::string prefix;
    std::int64_t nextNumber = 0;
};

// The row that holds a serial already.
struct UsedSerial {
    std::string serial;
    std::string state;       // reserved, programmed or failed
    std::string station;     // the station that reserved it
    std::string reservedAt;  // the server's text of its reservation time
};

struct Reservation {
    std::string serial;       // the series' prefix and the number, as the serial rule forms it
    std::int64_t number = 0;  // the number taken; the series stands at number + 1
};

// One of five outcomes: reserved, used (nothing changed), backward
// (ReserveNumber: nothing changed), board in series (nothing changed), or
// error.
struct ReserveOutcome {
    std::optional<Reservation> reserved;
    std::optional<UsedSerial> used;
    bool backward = false;
    bool boardInSeries = false;
    // The series' next number as it stood under its lock; 0 when the
    // reservation failed before it (error).
    std::int64_t lockedNext = 0;
    // The reservation's COMMIT went out: an error after it may leave the
    // row reserved (a gap), so the reservation is never sent again.
    bool commitSent = false;
    DbError error;
};

// Reserves the series' next serial for `station`, in one committed
// transaction (kalvane.reserve): the series' row is locked, its serial
// formed (prefix and number, filled with zeros to 8 characters), the
// device row inserted as reserved, and the series moved on by one.
// `boardSerial` is the serial the board carries now (empty: none known),
// `rework` true when the board is to take its own serial again. Outcomes:
// - reserved: the row is committed, the series stands one further;
// - used: that serial has a row already (the counter was moved back, or set
//   by hand); nothing changes, and the row's station and time say whose;
// - boardInSeries: the board carries a serial of this series below the
//   series' next number (lockedNext), and this is not a rework of that
//   very serial: one board, one serial; nothing changes;
// - error: nothing is reserved (Schema: no such series; Rejected: a serial
//   too long for a device or holding a control character; Unreachable: the
//   server went away or did not answer in time; when commitSent, the row
//   may stand as reserved and unused, a gap but never a second device).
ReserveOutcome Reserve(Session& session, const std::string& series, const std::string& station,
                       const std::string& boardSerial = "", bool rework = false);

// The same for the serial of `number` rather than the series' next (an
// operator set the counter, or took it from a board). A number at or
// beyond the series' next moves the series to number + 1. One below it is
// refused as backward, nothing changed, unless `backwardConfirmed`; then
// that one serial is reserved (when it has no row) and the series stays
// where it stands: no reservation moves a series back.
ReserveOutcome ReserveNumber(Session& session, const std::string& series, const std::string& station,
                             std::int64_t number, bool backwardConfirmed, const std::string& boardSerial = "",
                             bool rework = false);

// Records that `serial` was programmed at `programmedAt` (UtcTimeText),
// with the chip ID and USB location (empty: none). A row already
// programmed stays as it is (a replay); a row marked failed, no row, or a
// time the server cannot read is Rejected, nothing changed.
DbError MarkProgrammed(Session& session, const std::string& serial, const std::string& programmedAt,
                       const std::string& chipId, const std::string& location);
// Records that programming `serial` failed: the serial is used up. A row
// already failed stays; a programmed row, or no row, is Rejected.
DbError MarkFailed(Session& session, const std::string& serial);

// The series' prefix and next number; Schema when there is no such series.
struct SeriesRead {
    std::optional<SeriesState> state;
    DbError error;
};
SeriesRead ReadSeries(Session& session, const std::string& series);

// Moves the series' next number forward to `number` (kalvane.move_series).
// A number below the one it stands at is refused (backward set): the
// database never moves a series back for a station. One beyond the end of
// the prefix's range (where no serial of 8 characters can be formed any
// more) is Rejected. Nothing changes but for moved.
struct MoveOutcome {
    bool moved = false;
    bool backward = false;  // refused: below the series' next number
    DbError error;
};
MoveOutcome MoveSeries(Session& session, const std::string& series, std::int64_t number);

// Makes the series with `prefix`, starting at `nextNumber`, when it is
// missing (set-up, by a role that may; stations may not). Gives the series
// as it stands afterwards, which may be another's. A prefix that belongs
// to another series is Rejected, naming that series.
SeriesRead CreateSeries(Session& session, const std::string& series, const std::string& prefix,
                        std::int64_t nextNumber);

// `when` as the server reads a timestamptz: UTC, microseconds,
// "YYYY-MM-DD HH:MM:SS.ffffff+00".
std::string UtcTimeText(std::chrono::system_clock::time_point when);

}  // namespace kalvane::factory
