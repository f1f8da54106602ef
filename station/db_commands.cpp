/*
 * Runs `db init` and `db check` as one sequence of steps that write event lines and gather an exit
 * code. ParseDbOptions checks the arguments, then DbCommand::Run reads the settings file if one is
 * given, opens the session, applies the schema for init, checks the schema and rights, and last
 * looks at the series. Findings go through Report, which keeps the highest exit code seen; a step
 * that the rest depends on ends the run early through Fail or Finish. Settings texts are held in
 * Windows-1250, while arguments and event lines are UTF-8, so texts are converted where they cross
 * over.
 */
#include "station/db_commands.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "factory/record_spool.h"
#include "factory/schema.h"
#include "factory/series_record.h"
#include "factory/session.h"
#include "platform/code_page.h"
#include "platform/host_name.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/user_settings_folder.h"
#include "rules/database_settings.h"
#include "rules/serial_number.h"
#include "rules/settings_rules.h"
#include "station/db_error_event.h"
#include "station/event_lines.h"
#include "station/exit_codes.h"
#include "station/station_notices.h"

namespace kalvane {

namespace {

using Json = nlohmann::ordered_json;

// Once ParseDbOptions has accepted the arguments, at least one of settingsPath and connection is
// set; DbCommand::Run relies on that when it picks the connection text.
struct DbOptions {
    bool init = false;
    std::optional<std::string> settingsPath;
    std::optional<std::string> connection;
    bool json = false;
};

// The options, or the reason they are refused.
std::optional<DbOptions> ParseDbOptions(const std::vector<std::string>& arguments, std::string& error) {
    if (arguments.empty() || (arguments[0] != "init" && arguments[0] != "check")) {
        error = arguments.empty() ? "db needs init or check" : "unknown db command \"" + arguments[0] + "\"";
        return std::nullopt;
    }
    DbOptions options;
    options.init = arguments[0] == "init";
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool takesValue = option == "-I" || option == "--connection";
        // Tested before the option is stored, so that reading the next argument below cannot run
        // past the end. An empty value is refused like an absent one.
        if (takesValue && (i + 1 == arguments.size() || arguments[i + 1].empty())) {
            error = option + " needs a value";
            return std::nullopt;
        }
        if (option == "--json" && !options.json) {
            options.json = true;
        } else if (option == "-I" && !options.settingsPath) {
            options.settingsPath = arguments[++i];
        } else if (option == "--connection" && !options.connection) {
            options.connection = arguments[++i];
        } else {
            // A repeated option also lands here, because the branches above accept an option just
            // while it is unset: a second --json is refused, not ignored.
            error = "option \"" + option + "\" is unknown or repeated";
            return std::nullopt;
        }
    }
    if (!options.settingsPath && !options.connection) {
        error = "db " + arguments[0] + " needs -I FILE or --connection TEXT";
        return std::nullopt;
    }
    return options;
}

// What the settings file gives the database commands.
struct LineSettings {
    std::string prefix;
    std::optional<std::string> storedSerial;  // SN, when the file has one
    DatabaseSection database;
};

// One run of a db command. It keeps references to the options and the event lines, so both must
// outlive it.
class DbCommand {
public:
    DbCommand(const DbOptions& options, EventLines& lines) : options_(options), lines_(lines) {}

    int Run() {
        // ReadSettings has already reported why it failed, so what is left is the result line.
        // This holds with --connection too: a settings file that is named must be usable even if
        // its own connection text is not used.
        if (options_.settingsPath && !ReadSettings()) return Finish();
        // Without --connection there must have been a settings path, so ReadSettings has filled
        // line_ and its database settings by now; with --connection line_ may be empty and is not
        // touched here.
        const std::string connection = options_.connection ? platform::Utf8ToCp1250(*options_.connection)
                                                           : line_->database.settings->connection;
        factory::Session session(connection);
        if (session.OpenError()) return Fail(DbErrorEvent(session.OpenError()));
        if (options_.init) {
            const factory::DbError applied = factory::ApplySchema(session);
            if (applied) return Fail(DbErrorEvent(applied));
            Report(EventOf(StationNotice::DbSchemaApplied, "", Json{{"version", factory::kSchemaVersion}}));
        }
        // Runs after init as well, so a freshly applied schema is put to the same checks as an old
        // one.
        const factory::SchemaCheck check = factory::CheckSchema(session);
        // Named before a version error: a version-1 database with a clash
        // must lose it before `db init` can upgrade it.
        for (const factory::PrefixClash& clash : check.clashes) {
            std::string series;
            for (const std::string& name : clash.series) series += (series.empty() ? "" : ",") + name;
            Report(EventOf(StationNotice::DbPrefixClash, "More than one series forms serials of this prefix.",
                           Json{{"prefix", platform::Cp1250ToUtf8(clash.prefix)},
                                {"series", platform::Cp1250ToUtf8(series)}}));
        }
        for (const std::string& absent : check.absent)
            Report({"E_DB_OBJECT_MISSING", kExitSchema, "The schema lacks an object of its version.",
                    Json{{"object", absent}}});
        // Clashes and absent objects are written before this ends the run, so the details are not
        // lost. Rights, version and series are left out then.
        if (check.error) return Fail(DbErrorEvent(check.error));
        for (const std::string& right : check.missing)
            Report(EventOf(StationNotice::DbRightMissing, "The login lacks a right that a station needs.",
                           Json{{"right", right}}));
        for (const std::string& right : check.needless)
            Report(EventOf(StationNotice::DbRightNeedless,
                           "The login has a right that a station must not have.", Json{{"right", right}}));
        Report(EventOf(StationNotice::DbSchemaVersion, "", Json{{"version", check.version}}));
        // Missing or needless rights do not stop the run, so one call shows them together with the
        // state of the series. Given --connection alone, there is no series to look at.
        if (line_) CheckSeries(session);
        return Finish();
    }

private:
    // Fills line_ and spoolPath_ from the settings file. On false the reason has been reported and
    // line_ stays empty.
    bool ReadSettings() {
        const std::string path = platform::FullPath(*options_.settingsPath);
        const platform::ProfileReader reader(path);
        if (!reader.Result().Ok()) {
            Report(EventOf(StationNotice::SettingsMissing,
                           platform::Cp1250ToUtf8(reader.Result().SystemText()),
                           Json{{"settings", *options_.settingsPath}}));
            return false;
        }
        LineSettings line;
        line.prefix =
            reader.ReadString(settings::kSerialSection, settings::kPrefixKey, settings::kDefaultPrefix);
        const std::string noSerial = "\n";  // no value holds a line break: SN absent
        const std::string stored =
            reader.ReadString(settings::kSerialSection, settings::kSerialNumberKey, noSerial);
        // An SN that is present but empty is kept as an empty text, apart from one that is absent.
        if (stored != noSerial) line.storedSerial = stored;
        line.database =
            ReadDatabaseSection(reader, line.prefix, platform::Utf8ToCp1250(platform::HostName()));
        spoolPath_ = SpoolPathOf(path);
        if (!line.database.present) {
            Report(EventOf(StationNotice::DbNotSet, "The settings file has no [Database] section.",
                           Json{{"settings", *options_.settingsPath}}));
            return false;
        }
        if (!line.database.settings) {
            Report(EventOf(StationNotice::DbSettings, platform::Cp1250ToUtf8(line.database.error),
                           Json{{"settings", *options_.settingsPath}}));
            return false;
        }
        // Set last, after the checks above, so a filled line_ means that database.settings holds a
        // value; Run and CheckSeries read it without asking again.
        line_ = std::move(line);
        return true;
    }

    // The number a new series starts at: the settings file's counter, so
    // that a line moving to the database goes on where it stood.
    std::int64_t FirstNumber() const {
        std::int32_t number = 1;
        if (line_->storedSerial) {
            const std::optional<std::string> counter = CounterTextOf(line_->prefix, *line_->storedSerial);
            // A counter that reads as 42 starts the series at 42, and 0 is accepted too. Without
            // an SN, or with a counter that is no number or is negative, the series starts at 1.
            if (counter && ReadIntegerText(*counter, number) && number >= 0) return number;
        }
        return 1;
    }

    void CheckSeries(factory::Session& session) {
        const DatabaseSettings& database = *line_->database.settings;
        const factory::SeriesRead read =
            options_.init ? factory::CreateSeries(session, database.series, line_->prefix, FirstNumber())
                          : factory::ReadSeries(session, database.series);
        // Reported without ending the run here, since Run writes the result line right after this
        // method. Without an error, read.state is taken to be filled.
        if (read.error) {
            Report(DbErrorEvent(read.error));
            return;
        }
        Json fields{{"series", platform::Cp1250ToUtf8(database.series)},
                    {"prefix", platform::Cp1250ToUtf8(read.state->prefix)},
                    {"next", read.state->nextNumber},
                    {"station", platform::Cp1250ToUtf8(database.station)}};
        // Init can get here as well, when the series was there before under another prefix. The
        // event carries both prefixes, and the spool is not looked at.
        if (read.state->prefix != line_->prefix) {
            fields["settings_prefix"] = platform::Cp1250ToUtf8(line_->prefix);
            Report(EventOf(StationNotice::DbSeriesPrefix, "The series' prefix is not the settings' Prefix.",
                           fields));
            return;
        }
        Report(EventOf(StationNotice::DbSeries, "", fields));
        if (platform::PathExists(spoolPath_))
            Report(EventOf(StationNotice::SpoolPending, "Records wait in the spool for the database.",
                           Json{{"spool", spoolPath_}}));
    }

    void Report(const StationEvent& event) {
        lines_.Write(event);
        // The larger number wins, whatever the order of events: a 9 followed by a 2 leaves 9, and
        // an event with exit 0 never lowers the result.
        if (event.exitCode > worst_) worst_ = event.exitCode;
    }

    int Fail(const StationEvent& event) {
        Report(event);
        return Finish();
    }

    // Writes the closing result line, so it must be called once and after the last Report; its
    // exit code is the highest reported.
    int Finish() {
        lines_.Write(ResultEvent(worst_, Json{{"command", options_.init ? "db init" : "db check"}}));
        return worst_;
    }

    const DbOptions& options_;
    EventLines& lines_;
    std::optional<LineSettings> line_;
    std::string spoolPath_;
    int worst_ = kExitDone;
};

}  // namespace

int RunDbCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<DbOptions> options = ParseDbOptions(arguments, error);
    if (!options) {
        // The options were refused, so whether --json was asked for is not known: the reason goes
        // to `err` as plain text.
        err << OutcomeOf(StationNotice::Usage).code << " " << error << "\n" << std::flush;
        return kExitUsage;
    }
    EventLines lines(options->json, out, err);
    try {
        // An exception leaves Run before Finish, so the Setup event is then the last line and no
        // result line follows.
        return DbCommand(*options, lines).Run();
    } catch (const std::exception& failure) {
        // The settings' full path (a current folder gone) or a code page
        // converter missing: the set-up's fault.
        lines.Write(EventOf(StationNotice::Setup, failure.what()));
        return kExitSetup;
    }
}

}  // namespace kalvane
