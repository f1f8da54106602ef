// The station's own events, beside the form's notices (notice_outcomes.h):
// what the command line reports of itself, by identity. Each has its
// machine code and exit code in one switch (station_notices.cpp), so that a
// jig's code never depends on how a call site spells it.
#pragma once

#include <string>

#include "station/event_lines.h"

namespace kalvane {

enum class StationNotice {
    Usage,                // the command line is refused (written before any event line)
    Setup,                // the program's own set-up failed (its path, regional settings, a converter)
    DriverMissing,        // the D2XX library cannot be bound
    SettingsMissing,      // the settings file is not a readable regular file
    Device,               // `list`: one attached chip
    NotProgrammed,        // `program` ended without programming and without an error of its own
    SpoolPending,         // records wait in the factory database's spool
    DryRun,               // `program --dry-run`: what a click would program
    FieldDiffers,         // `verify`: one field of the board differs
    Verified,             // `verify`: the board holds what the settings program
    CounterReloaded,      // another front moved the counter: the click runs again
    DbUnavailable,        // a build without the factory database
    DbNotSet,             // `db`: the settings file has no [Database] section
    DbSettings,           // `db`: the [Database] section is refused
    DbConnectionRefused,  // `db`: the connection setting itself is refused
    DbUnreachable,        // `db`: the server cannot be reached
    DbSchema,             // `db`: the schema, a table or the series is missing
    DbRights,             // `db`: the login lacks a right the operation needs
    DbRejected,           // `db`: the server refused the statement
    DbSchemaApplied,      // `db init`: the schema is in place
    DbPrefixClash,        // `db`: more than one series forms serials of one prefix
    DbRightMissing,       // `db`: the login lacks a right that a station needs
    DbRightNeedless,      // `db`: the login has a right that a station must not have
    DbSchemaVersion,      // `db`: the schema's version
    DbSeriesPrefix,       // `db`: the series' prefix is not the settings' Prefix
    DbSeries,             // `db`: the series as the database has it
};

struct StationNoticeOutcome {
    const char* code;  // stable, e.g. "E_DRIVER_MISSING"; E_ errors, W_ warnings, I_ information
    int exitCode;      // StationExit
};

StationNoticeOutcome OutcomeOf(StationNotice notice);

// The event line of a station notice, with its code and exit code.
StationEvent EventOf(StationNotice notice, std::string text,
                     nlohmann::ordered_json fields = nlohmann::ordered_json::object());

// The last line of every command: its worst exit code and its fields.
StationEvent ResultEvent(int exitCode, nlohmann::ordered_json fields);

}  // namespace kalvane
