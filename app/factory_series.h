// The form's seam to a series that the factory database keeps ([Database]
// in the settings file): reserve a serial, record its outcome. It wraps
// factory::StationRecord in the form's own terms, so that TMainForm builds
// where the database layer does not (the Windows programs have no libpq):
// there Available() is false and no FactorySeries is ever made.
//
// Every call that may replay the spool or write a record expects the
// settings lock of the settings file to be held by the caller, as every
// front holds it from forming a serial to its record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rules/database_settings.h"

namespace kalvane {

// Why the database did not do what was asked.
struct SeriesFailure {
    enum class Kind {
        Refused,      // the connection setting is refused (a password in it), or unreadable
        Unreachable,  // no connection: server down, login refused, or it broke meanwhile
        Schema,       // the schema, a right or the series is missing
        Rejected,     // the server refused the work (a serial the series cannot form)
        Spool,        // the spool holds a record a person must look at (torn, or contradicting)
    };
    Kind kind = Kind::Unreachable;
    std::string text;  // the server's or libpq's message, code page 1250
};

class FactorySeries {
public:
    // False in a build without the factory database layer.
    static bool Available();
    // A series of `settings` for the settings file `settingsPath`; nullptr
    // where !Available(). Nothing is connected yet.
    static std::unique_ptr<FactorySeries> Make(const DatabaseSettings& settings,
                                               const std::string& settingsPath);

    virtual ~FactorySeries() = default;
    virtual const DatabaseSettings& Settings() const = 0;

    struct Standing {
        std::optional<SeriesFailure> failure;
        std::string prefix;
        std::int64_t nextNumber = 0;
        std::size_t waiting = 0;  // OpenReadOnly: records that wait in the spool
    };
    // Connects when not connected, replays the spool before anything else,
    // and reads the series' prefix and next number.
    virtual Standing Open() = 0;
    // The same for a dry run, writing nothing anywhere: on a session the
    // server keeps read-only, with the spool checked against the database
    // but not replayed (a spool that Open's replay would stop at fails
    // alike; otherwise `waiting` counts its records).
    virtual Standing OpenReadOnly() = 0;

    // Moves the series forward to `number`. A number below its next one is
    // never taken (the database moves no series back): `backward` tells a
    // move refused for that.
    struct Moved {
        std::optional<SeriesFailure> failure;
        bool backward = false;
    };
    virtual Moved Move(std::int64_t number) = 0;

    // Reserves the series' next serial in one committed transaction, or
    // with `number` the serial of that number (factory::ReserveNumber: one
    // below the series' next only when `backwardConfirmed`, and the series
    // never moves back). Gives the serial, or the row that holds it already,
    // or `backward`, or why not; nothing changes but for a serial.
    struct UsedRow {
        std::string serial, state, station, reservedAt;
    };
    // `boardSerial` is the serial the board carries now: one that the
    // series has handed out already (below its next number as it stands
    // under the reservation's lock) is refused as `boardInSeries`, nothing
    // reserved, unless `rework` (the board takes its own serial again).
    struct Reserved {
        std::optional<SeriesFailure> failure;
        std::optional<UsedRow> used;
        bool backward = false;
        bool boardInSeries = false;
        std::string serial;
    };
    virtual Reserved Reserve(std::optional<std::int64_t> number, bool backwardConfirmed,
                             const std::string& boardSerial, bool rework) = 0;
    // What Reserve would give now, for a dry run after OpenReadOnly: found
    // by reading alone, nothing reserved or changed.
    virtual Reserved PreviewReserve(std::optional<std::int64_t> number, bool backwardConfirmed) = 0;

    // Nullopt when the spool could take a record now, else why not (the
    // system's text): asked before a serial is reserved, so that a board
    // is never programmed without a place for its record.
    // A dry run's (`makeNothing`) opens a spool that is there and makes none.
    virtual std::optional<std::string> SpoolRefusal(bool makeNothing = false) = 0;

    // Records a programming of `serial` (programmed, or failed: its serial
    // is used up) in the database, or in the spool when the database does
    // not take it. A record neither takes stays pending in this object
    // until WritePending() keeps it.
    struct Recorded {
        bool inDatabase = false;
        bool spooled = false;
        std::string why;         // spooled: why the database did not take it
        std::string systemText;  // neither: why the spool could not be written
    };
    virtual Recorded RecordProgrammed(const std::string& serial, std::chrono::system_clock::time_point when,
                                      const std::string& chipId, const std::string& location) = 0;
    virtual Recorded RecordFailed(const std::string& serial, std::chrono::system_clock::time_point when) = 0;

    // The pending record's serial and its spool line; nullopt when none waits.
    virtual std::optional<std::string> PendingSerial() const = 0;
    virtual std::string PendingLine() const = 0;
    // Tries to keep the pending record again (database, else spool):
    // nullopt when none waits any more; otherwise why the spool did not
    // take it (the system's text).
    virtual std::optional<std::string> WritePending() = 0;
    virtual const std::string& SpoolFile() const = 0;
};

}  // namespace kalvane
