// The factory's series and production record in PostgreSQL (the schema of
// install/postgresql/kalvane.sql): the counter that every station of a
// series shares, and one row per serial handed out. The database's primary
// key on the serial keeps one serial on one device, whatever the stations
// do. Each call runs on an open Session and returns its failure in
// DbError; texts are code page 1250.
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

// One of four outcomes: reserved, used (nothing changed), backward
// (ReserveNumber: nothing changed), or error.
struct ReserveOutcome {
    std::optional<Reservation> reserved;
    std::optional<UsedSerial> used;
    bool backward = false;
    DbError error;
};

// Reserves the series' next serial for `station`, in one committed
// transaction: the series' row is locked, its serial formed (prefix and
// number, filled with zeros to 8 characters), the device row inserted as
// reserved, and the series moved on by one. Outcomes:
// - reserved: the row is committed, the series stands one further;
// - used: that serial has a row already (the counter was moved back, or set
//   by hand); nothing changes, and the row's station and time say whose;
// - error: nothing is reserved (Schema: no such series; Rejected: a serial
//   too long for a device or holding a control character; Unreachable: the
//   server went away, also during the commit, after which the row may
//   stand as reserved and unused, a gap but never a second device).
ReserveOutcome Reserve(Session& session, const std::string& series, const std::string& station);

// The same for the serial of `number` rather than the series' next (an
// operator set the counter, or took it from a board). A number at or
// beyond the series' next moves the series to number + 1. One below it is
// refused as backward, nothing changed, unless `backwardConfirmed`; then
// that one serial is reserved (when it has no row) and the series stays
// where it stands: no reservation moves a series back.
ReserveOutcome ReserveNumber(Session& session, const std::string& series, const std::string& station,
                             std::int64_t number, bool backwardConfirmed);

// Records that `serial` was programmed at `programmedAt` (UtcTimeText),
// with the chip ID and USB location (empty: none). A row already
// programmed stays as it is (a replay); a row marked failed, or no row,
// is Rejected.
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

// Sets the series' next number to `number`. A number below the one it
// stands at is refused (backward set) unless `backwardConfirmed`; the rows
// of used serials refuse them again at their reservation in any case.
struct MoveOutcome {
    bool moved = false;
    bool backward = false;  // refused: below the series' next number
    DbError error;
};
MoveOutcome MoveSeries(Session& session, const std::string& series, std::int64_t number,
                       bool backwardConfirmed);

// Makes the series with `prefix`, starting at `nextNumber`, when it is
// missing (set-up, by a role that may; stations may not). Gives the series
// as it stands afterwards, which may be another's.
SeriesRead CreateSeries(Session& session, const std::string& series, const std::string& prefix,
                        std::int64_t nextNumber);

// `when` as the server reads a timestamptz: UTC, microseconds,
// "YYYY-MM-DD HH:MM:SS.ffffff+00".
std::string UtcTimeText(std::chrono::system_clock::time_point when);

}  // namespace kalvane::factory
