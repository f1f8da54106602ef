// The spool: a device's record that the database did not take after the
// device was programmed waits in a local file beside the settings file,
// `<settings file>.spool`, until it can be written. The spool is appended
// to with write-through (platform/write_through_append.h) and replayed
// before anything else at the next start or click.
//
// One line per record, code page 1250, fields separated by TAB, CR LF at
// the end: the outcome ("programmed" or "failed"), the serial, the UTC time
// of programming (UtcTimeText), the chip ID and the USB location (empty
// when there are none). A serial never holds a control character (such a
// serial is never programmed), so no field needs quoting.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "factory/session.h"
#include "platform/write_through_append.h"

namespace kalvane::factory {

struct PendingRecord {
    enum class Outcome { Programmed, Failed };
    Outcome outcome = Outcome::Programmed;
    std::string serial;
    std::string at;  // UtcTimeText of the programming
    std::string chipId;
    std::string location;
};

// The record's line, CR LF included.
std::string SpoolLine(const PendingRecord& record);
// The record of one line (without its line end); nullopt when the line is
// malformed.
std::optional<PendingRecord> ParseSpoolLine(const std::string& line);

// Appends the record's line to the spool with write-through; the append's
// result (OpenFailed, WriteFailed: the record is not kept).
platform::Status SpoolRecord(const std::string& spoolPath, const PendingRecord& record);

// Whether the spool could take a record now: opened as SpoolRecord opens it
// and room reserved for one record, then closed again; a spool file that
// this check made is removed, so that it leaves nothing behind. Asked before
// a serial is reserved, so that a spool that cannot be written (a folder at
// its path, a folder that takes no file, a full disk) refuses the click
// before a serial is used rather than after its board is programmed. The
// caller holds the settings lock, as for every write of the spool.
// `makeNothing` (a dry run): a spool that is there is opened and closed
// again, with no room reserved, and a missing one is not made: its folder
// must take new files.
platform::Status CheckSpoolWritable(const std::string& spoolPath, bool makeNothing = false);

// The spool's records in their order. A missing spool has none. Anything
// else at its path that is not a file (a folder, a path that cannot be
// looked at), a file that cannot be read, or a malformed or torn line is
// `error` (Spool): the spool must stay as it is for a person to look at;
// `records` then holds the lines before the one at fault.
struct SpoolRecords {
    std::vector<PendingRecord> records;
    DbError error;
};
SpoolRecords ReadSpool(const std::string& spoolPath);

struct ReplayOutcome {
    std::size_t replayed = 0;  // records the database took (or held already)
    std::size_t left = 0;      // records still in the spool
    DbError error;             // why the replay stopped; None when the spool is empty now
};

// Writes the spool's records to the database in their order (MarkProgrammed,
// MarkFailed: a record the database holds already changes nothing, so a
// replay that is cut short can run again), and removes the spool when all
// are in. Stops at the first failure and keeps the whole spool: Unreachable
// (the server went away or did not answer in time), Schema or Rights (the
// login cannot record), Spool (the file cannot be read, is not a regular
// file, or a line is malformed or torn, or a record that the database
// contradicts: no reservation, the other outcome, a time the server
// refuses). A missing spool replays nothing; nothing else at its path is
// ever removed.
// Every writer of the spool must be kept out meanwhile: the caller holds
// the settings lock (platform/settings_lock.h) of the spool's settings
// file, as every front does while it records a device.
ReplayOutcome ReplaySpool(Session& session, const std::string& spoolPath);

}  // namespace kalvane::factory
