/*
 * Gives each station notice its machine code and exit code, and builds the events written from
 * them. EventOf looks the notice up through OutcomeOf, so a call site supplies only the text and
 * the fields and cannot pair a code with the wrong exit. ResultEvent skips that table, because the
 * exit code of a closing line is worked out by the command. Nothing here keeps state or writes
 * output.
 */
#include "station/station_notices.h"

#include <utility>

#include "station/exit_codes.h"

namespace kalvane {

// A switch without a default, so that the build names a notice without
// its code.
StationNoticeOutcome OutcomeOf(StationNotice notice) {
    switch (notice) {
        case StationNotice::Usage:
            return {"E_USAGE", kExitUsage};
        case StationNotice::Setup:
            return {"E_SETUP", kExitSetup};
        case StationNotice::DriverMissing:
            return {"E_DRIVER_MISSING", kExitSetup};
        case StationNotice::SettingsMissing:
            return {"E_SETTINGS_MISSING", kExitSetup};
        case StationNotice::Device:
            return {"I_DEVICE", kExitDone};
        case StationNotice::NotProgrammed:
            return {"E_NOT_PROGRAMMED", kExitFailed};
        // A warning carries kExitDone like the information codes, so by itself it does not make a
        // command fail.
        case StationNotice::SpoolPending:
            return {"W_SPOOL_PENDING", kExitDone};
        case StationNotice::DryRun:
            return {"I_DRY_RUN", kExitDone};
        case StationNotice::FieldDiffers:
            return {"E_FIELD_DIFFERS", kExitDiffers};
        case StationNotice::Verified:
            return {"I_VERIFIED", kExitDone};
        case StationNotice::CounterReloaded:
            return {"I_COUNTER_RELOADED", kExitDone};
        case StationNotice::DbUnavailable:
            return {"E_DB_UNAVAILABLE", kExitSetup};
        case StationNotice::DbNotSet:
            return {"E_DB_NOT_SET", kExitSetup};
        case StationNotice::DbSettings:
            return {"E_DB_SETTINGS", kExitSetup};
        case StationNotice::DbConnectionRefused:
            return {"E_DB_CONNECTION_REFUSED", kExitSetup};
        // A server that cannot be reached gives kExitDatabase, while absent or refused database
        // settings above give kExitSetup, so a caller can tell the two apart by exit code alone.
        case StationNotice::DbUnreachable:
            return {"E_DB_UNREACHABLE", kExitDatabase};
        case StationNotice::DbSchema:
            return {"E_DB_SCHEMA", kExitSchema};
        case StationNotice::DbRights:
            return {"E_DB_RIGHTS", kExitSchema};
        case StationNotice::DbRejected:
            return {"E_DB_REJECTED", kExitDatabase};
        case StationNotice::DbSchemaApplied:
            return {"I_SCHEMA_APPLIED", kExitDone};
        case StationNotice::DbPrefixClash:
            return {"E_DB_PREFIX_CLASH", kExitSchema};
        case StationNotice::DbRightMissing:
            return {"E_DB_RIGHT_MISSING", kExitSchema};
        case StationNotice::DbRightNeedless:
            return {"W_DB_RIGHT_NEEDLESS", kExitDone};
        case StationNotice::DbSchemaVersion:
            return {"I_SCHEMA", kExitDone};
        case StationNotice::DbSeriesPrefix:
            return {"E_DB_SERIES_PREFIX", kExitSchema};
        case StationNotice::DbSeries:
            return {"I_SERIES", kExitDone};
    }
    // Each enumerator returns above, so this line serves only a value outside the enumeration,
    // such as a cast integer; it counts as a failure, not as done.
    return {"E_OTHER", kExitFailed};
}

StationEvent EventOf(StationNotice notice, std::string text, nlohmann::ordered_json fields) {
    const StationNoticeOutcome outcome = OutcomeOf(notice);
    return {outcome.code, outcome.exitCode, std::move(text), std::move(fields)};
}

// The code is always RESULT and the text empty; what the command found goes into the fields.
StationEvent ResultEvent(int exitCode, nlohmann::ordered_json fields) {
    return {"RESULT", exitCode, "", std::move(fields)};
}

}  // namespace kalvane
