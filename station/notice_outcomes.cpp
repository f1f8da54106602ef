/*
 * Turns a notice of the form into a stable code and an exit code for the command line, and an exit
 * code into a short name. A notice passes through two steps: a lookup gives its code and the exit
 * code that holds while the board is not programmed, then OutcomeOfNotice adjusts the pair for the
 * moment at which the notice came. The name lookup stands apart and shares only the StationExit
 * values with the rest. Nothing here keeps state, so the calls may come in any order.
 */
#include "station/notice_outcomes.h"

#include "station/exit_codes.h"

namespace kalvane {

// A switch without a default, so that the build names an exit code without
// its name; a number outside StationExit is a failure.
const char* OutcomeName(int exitCode) {
    switch (static_cast<StationExit>(exitCode)) {
        case kExitDone:
            return "done";
        case kExitUsage:
            return "usage";
        case kExitSetup:
            return "setup";
        case kExitDevice:
            return "device";
        case kExitRefused:
            return "refused";
        case kExitFailed:
            return "failed";
        case kExitUnrecorded:
            return "unrecorded";
        case kExitDiffers:
            return "differs";
        case kExitBusy:
            return "busy";
        case kExitDatabase:
            return "database";
        case kExitSchema:
            return "schema";
        case kExitNotFound:
            return "not_found";
    }
    // Reached by a number that matches no case. The compiler does not prove the switch complete,
    // so the function needs a return here as well.
    return "failed";
}

namespace {

// One row of the lookup. `startsUp` is false by default, so a row names it only when the notice is
// milder during start-up.
struct Entry {
    // Points to a string literal, so an Entry owns nothing and can be copied freely.
    const char* code;
    int before;             // exit code when the board was not programmed
    bool startsUp = false;  // only a warning while the form starts up
};

// A switch, so that the compiler names a notice the command line does not
// know.
Entry EntryOf(Notice notice) {
    switch (notice) {
        case Notice::Programmed:
            return {"I_PROGRAMMED", kExitDone};
        case Notice::ProgrammingFailed:
            return {"E_PROGRAMMING_FAILED", kExitFailed};
        case Notice::NotExactlyOneDevice:
            return {"E_NOT_ONE_DEVICE", kExitDevice};
        case Notice::SerialCut:
            return {"E_SERIAL_CUT", kExitRefused};
        case Notice::CounterExhausted:
            return {"E_COUNTER_EXHAUSTED", kExitRefused};
        case Notice::ControlCharacter:
            return {"E_CONTROL_CHARACTER", kExitRefused};
        case Notice::LogOpenFailed:
            return {"E_LOG_OPEN", kExitRefused};
        case Notice::LogSpaceFailed:
            return {"E_LOG_SPACE", kExitRefused};
        case Notice::SettingsUnreadable:
            return {"E_SETTINGS_UNREADABLE", kExitSetup};
        // Three notices share one code and one exit code: a caller that goes by the code cannot
        // tell them apart.
        case Notice::SettingsVanished:
        case Notice::SerialKeyLost:
        case Notice::DatabaseSectionLost:
            return {"E_SETTINGS_LOST", kExitSetup};
        case Notice::DatabaseNotUsed:
            return {"E_DATABASE_NOT_USED", kExitSetup};
        case Notice::DatabaseSettingsRefused:
            return {"E_DATABASE_SETTINGS", kExitSetup};
        case Notice::DatabaseUnreachable:
            return {"E_DATABASE_UNREACHABLE", kExitDatabase};
        case Notice::DatabaseSchema:
            return {"E_DATABASE_SCHEMA", kExitSchema};
        case Notice::DatabaseRejected:
            return {"E_DATABASE_REJECTED", kExitRefused};
        case Notice::SeriesPrefixDiffers:
            return {"E_SERIES_PREFIX", kExitSchema};
        case Notice::SpoolStuck:
            return {"E_SPOOL_STUCK", kExitUnrecorded};
        case Notice::SpoolOpenFailed:
            return {"E_SPOOL_OPEN", kExitRefused};
        case Notice::SerialUsed:
            return {"E_SERIAL_USED", kExitRefused};
        case Notice::SeriesBack:
            return {"E_SERIES_BACK", kExitRefused};
        case Notice::SeriesNoNumber:
            return {"E_SERIES_NO_NUMBER", kExitRefused};
        case Notice::RecordPending:
        case Notice::RecordPendingSettingsBusy:
            return {"E_RECORD_PENDING", kExitUnrecorded};
        case Notice::RecordSpooled:
            return {"E_RECORD_SPOOLED", kExitUnrecorded};
        case Notice::SpoolWriteFailed:
            return {"E_SPOOL_WRITE", kExitUnrecorded};
        case Notice::RecordLostAtClose:
            return {"E_RECORD_LOST", kExitUnrecorded};
        // A lock that is busy or lost leads to kExitBusy, a lock that failed to kExitSetup, so a
        // caller can tell the two by the exit code alone.
        case Notice::SettingsBusy:
            return {"E_SETTINGS_LOCKED", kExitBusy};
        case Notice::SettingsLockFailed:
            return {"E_SETTINGS_LOCK", kExitSetup};
        case Notice::SettingsLockLost:
            return {"E_SETTINGS_LOCK_LOST", kExitBusy};
        case Notice::CounterMoved:
            return {"E_COUNTER_MOVED", kExitRefused};
        case Notice::CounterWentBack:
            return {"E_COUNTER_WENT_BACK", kExitRefused};
        case Notice::NoCounter:
            return {"E_NO_COUNTER", kExitRefused};
        case Notice::BoardInSeries:
            return {"E_BOARD_HAS_SERIAL", kExitRefused};
        case Notice::ChipAlreadyProgrammed:
            return {"E_ALREADY_PROGRAMMED", kExitRefused};
        case Notice::LowerSerial:
            return {"E_LOWER_SERIAL", kExitRefused};
        case Notice::DeviceChanged:
            return {"E_DEVICE_CHANGED", kExitDevice};
        case Notice::LogLinePending:
            return {"E_LOG_PENDING", kExitUnrecorded};
        case Notice::TextsOver40:
            return {"E_TEXTS_OVER_40", kExitRefused};
        case Notice::SerialOverChip:
            return {"E_SERIAL_OVER_CHIP", kExitRefused};
        case Notice::TextsOverChip:
            return {"E_TEXTS_OVER_CHIP", kExitRefused};
        case Notice::EepromBlank:
            return {"E_EEPROM_BLANK", kExitRefused};
        // Already kExitUnrecorded here, so `programmed` does not change this outcome.
        case Notice::LogWriteFailed:
            return {"E_LOG_WRITE", kExitUnrecorded};
        case Notice::ReadFailed:
            return {"E_READ_FAILED", kExitFailed};
        // A warning with kExitDone: OutcomeOfNotice leaves it as it is even after the board is
        // programmed.
        case Notice::OlderSerial:
            return {"W_OLDER_SERIAL", kExitDone};
        // The one E_ row with `startsUp`. During start-up it becomes W_WRONG_PREFIX with
        // kExitDone, later it stays E_WRONG_PREFIX with kExitRefused.
        case Notice::WrongPrefix:
            return {"E_WRONG_PREFIX", kExitRefused, true};
        case Notice::CounterMovedAtClose:
            return {"E_COUNTER_MOVED_AT_CLOSE", kExitRefused};
        case Notice::CounterLowerAtClose:
            return {"E_COUNTER_LOWER_AT_CLOSE", kExitRefused};
        case Notice::LogLineLostAtClose:
            return {"E_LOG_LINE_LOST", kExitUnrecorded};
        case Notice::SettingsPathMissing:
            return {"E_SETTINGS_PATH", kExitUsage};
        // This row and the next are warnings at any time, so the change made during start-up gives
        // back the same code and exit code.
        case Notice::UnknownOption:
            return {"W_UNKNOWN_OPTION", kExitDone, true};
        case Notice::Utf8Settings:
            return {"W_UTF8_SETTINGS", kExitDone, true};
        case Notice::EscapedError:
            // A settings store that failed, or the chip-ID library.
            return {"E_ESCAPED", kExitSetup};
    }
    // Only a value outside the cases above gets here. It counts as an error, so after programming
    // it becomes kExitUnrecorded like the others.
    return {"E_OTHER", kExitFailed};
}

}  // namespace

// Start-up is tested first and wins over `programmed`. Example: Notice::SerialCut gives
// E_SERIAL_CUT with kExitRefused before programming, and the same code with kExitUnrecorded after
// it; only the exit code moves, so the code still names the cause.
NoticeOutcome OutcomeOfNotice(Notice notice, bool programmed, bool startingUp) {
    const Entry entry = EntryOf(notice);
    std::string code = entry.code;
    // Only the first letter is replaced, so a code in the lookup must begin with its one-letter
    // class and an underscore.
    if (entry.startsUp && startingUp) return {"W" + code.substr(1), kExitDone};
    // Information and warnings stay what they are once the board is
    // programmed; every error then means the board lacks part of its record.
    if (programmed && entry.before != kExitDone) return {code, kExitUnrecorded};
    return {code, entry.before};
}

}  // namespace kalvane
