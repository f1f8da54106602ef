// Every message the form gives, by identity. A front, a test or a jig decides
// by the Notice, never by the wording: the texts live in one table
// (notices.cpp), and the command line maps each Notice to its code and exit
// in a switch of its own.
#pragma once

#include <string>
#include <vector>

namespace kalvane {

enum class BoxKind { Error, Warning, Information, Question };

enum class Notice {
    // The click's outcome.
    Programmed,         // "Programování OK"
    ProgrammingFailed,  // %1 the status name
    // Refusals before anything is written to a device.
    NotExactlyOneDevice,
    SerialCut,
    CounterExhausted,
    ControlCharacter,
    LogOpenFailed,              // %1 the log, %2 the system's text
    LogSpaceFailed,             // %1 the log, %2 the system's text
    SettingsUnreadable,         // %1 the settings file, %2 the system's text
    SettingsVanished,           // %1 the settings file, gone after it was read
    SerialKeyLost,              // %1 the settings file, SN gone or emptied
    DatabaseSectionLost,        // %1 the settings file, [Database] gone on a line with a series
    DatabaseNotUsed,            // a [Database] section in a build without the database (Windows)
    DatabaseSettingsRefused,    // %1 why: the section is incomplete, or its Connection holds a secret
    DatabaseUnreachable,        // %1 the server's or libpq's text
    DatabaseSchema,             // %1 the server's text: schema, right or series missing
    DatabaseRejected,           // %1 the server's text
    SeriesPrefixDiffers,        // %1 the series, %2 its prefix, %3 the settings' prefix
    SpoolStuck,                 // %1 the server's or the spool's text
    SpoolOpenFailed,            // %1 the spool, %2 the system's text
    SerialUsed,                 // %1 the serial, %2 its state, %3 its station, %4 its reservation time
    SeriesBack,                 // question: %1 the serial, %2 the series' next serial
    SeriesNoNumber,             // %1 the serial the box forms
    RecordPending,              // %1 the serial, %2 the spool, %3 the system's text
    RecordPendingSettingsBusy,  // %1 the serial, %2 the spool: another station holds the settings
    SettingsBusy,
    SettingsLockFailed,  // %1 the settings file, %2 the system's text
    SettingsLockLost,    // %1 the settings file
    CounterMoved,
    CounterWentBack,        // %1 the file's SN, %2 this front's
    NoCounter,              // %1 the stored SN, %2 the prefix
    BoardInSeries,          // %1 the board's serial
    ChipAlreadyProgrammed,  // %1 the chip ID
    LowerSerial,            // question: %1 the serial, %2 the stored SN
    DeviceChanged,
    LogLinePending,  // %1 the serial, %2 the log, %3 the system's text
    // Settings or a board that the board's chip does not take.
    TextsOver40,     // %1 Manufacturer and Description's characters, %2 the limit
    SerialOverChip,  // %1 the chip, %2 the serial's characters, %3 the chip's limit
    TextsOverChip,   // %1 the chip, %2 the texts' characters, %3 the chip's limit
    EepromBlank,     // %1 the chip
    // After programming.
    LogWriteFailed,    // %1 the log, %2 the system's text
    RecordSpooled,     // %1 the serial, %2 the spool, %3 why the database did not take it
    SpoolWriteFailed,  // %1 the serial, %2 the spool, %3 the system's text
    // "ReadInfo()".
    ReadFailed,   // %1 the status name
    OlderSerial,  // %1 the board's serial, %2 the stored SN
    WrongPrefix,  // %1 the serial, %2 the prefix
    // The close.
    CounterMovedAtClose,  // %1 the file's SN, %2 this window's
    CounterLowerAtClose,  // %1 this window's, %2 the file's SN
    LogLineLostAtClose,   // %1 the log, %2 the line
    RecordLostAtClose,    // %1 the spool, %2 the record's line
    // Start-up.
    SettingsPathMissing,
    UnknownOption,  // %1 the option
    Utf8Settings,   // %1 the settings file, %2 the keys whose texts look like UTF-8, %3 their number
    // An error that escaped a handler: %1 the application title, %2 the text.
    EscapedError,
};

// A notice with its arguments (UTF-8), as a front receives it.
struct Message {
    Notice notice;
    std::vector<std::string> arguments;
};

BoxKind KindOf(Notice notice);
// "Error", "Warning", "Information", "Question", or the application title of
// an escaped error.
std::string TitleOf(const Message& message);
// The text of the table with %1, %2… replaced by the arguments (a missing
// argument stands as the empty text). UTF-8; "\r\n" breaks lines.
std::string TextOf(const Message& message);

}  // namespace kalvane
