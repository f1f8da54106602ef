/*
 * Runs two commands over the same sources: one adds up the figures of a span of time, the other
 * looks up one serial and its neighbours. RunReading parses the arguments, adopts the regional
 * settings and runs the command, which resolves its sources, learns the regional date form, reads
 * the logs and then the database, and writes text or JSON. A step that cannot go on yields a
 * StationEvent; Fail writes it and its exit code ends the run. Settings and log texts are in code
 * page 1250, while options, paths and JSON are in UTF-8, so texts are converted where they cross
 * over.
 */
#include "station/report_command.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <fstream>
#include <sstream>

#include "platform/code_page.h"
#include "platform/host_name.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/regional_time.h"
#include "rules/database_settings.h"
#include "rules/log_date_time.h"
#include "rules/log_entry.h"
#include "rules/report_span.h"
#include "rules/serial_number.h"
#include "rules/settings_rules.h"
#include "station/event_lines.h"
#include "station/exit_codes.h"
#include "station/log_figures.h"
#include "station/log_scan.h"
#include "station/report_database.h"
#include "station/report_html.h"
#include "station/report_output.h"

namespace kalvane {

namespace {

using Json = nlohmann::ordered_json;

// Where a report or a trace reads, from the options and the settings file.
struct ReadingSources {
    std::vector<std::string> logs;  // full paths, UTF-8
    std::optional<DatabaseSettings> database;
    // Set only together with a settings file; without one it stays empty, and so does `database`.
    std::string spoolPath;
    std::string prefix;  // code page 1250; empty without a settings file
    // No value means that there is no settings file or that it holds no SN; an SN that is present
    // but empty is a value.
    std::optional<std::string> storedSerial;
};

// The file name of `path`: the station a log stands for.
std::string StationOfLog(const std::string& path) {
    // Without a separator the whole path is the name. Otherwise the name starts one past the last
    // separator, so a path that ends in a separator gives an empty name.
    const std::size_t slash = path.find_last_of(platform::kPathSeparators);
    return platform::Utf8ToCp1250(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The sources, or the event that refuses them.
std::optional<StationEvent> ResolveSources(const ReadingOptions& options, ReadingSources& sources) {
    // Without a settings file only the --log files are read, and the prefix, the stored SN and the
    // database stay unset.
    if (options.settingsPath) {
        const std::string path = platform::FullPath(*options.settingsPath);
        const platform::ProfileReader reader(path);
        if (!reader.Result().Ok())
            return StationEvent{"E_SETTINGS_MISSING", kExitSetup,
                                platform::Cp1250ToUtf8(reader.Result().SystemText()),
                                Json{{"settings", *options.settingsPath}}};
        sources.prefix =
            reader.ReadString(settings::kSerialSection, settings::kPrefixKey, settings::kDefaultPrefix);
        const std::string noSerial = "\n";  // no value holds a line break: SN absent
        // The default comes back when the key is absent, so comparing with a text that no value
        // can hold tells an absent SN from an empty one.
        const std::string stored =
            reader.ReadString(settings::kSerialSection, settings::kSerialNumberKey, noSerial);
        if (stored != noSerial) sources.storedSerial = stored;
        const std::string log = reader.ReadString(settings::kSerialSection, settings::kLogFileKey, "");
        // The settings hold the path in code page 1250, but `logs` holds UTF-8, so it is converted
        // before it is made a full path.
        if (!log.empty()) sources.logs.push_back(platform::FullPath(platform::Cp1250ToUtf8(log)));
        // Takes the prefix, so the prefix has to be read before this call.
        const DatabaseSection database =
            ReadDatabaseSection(reader, sources.prefix, platform::Utf8ToCp1250(platform::HostName()));
        // A database section that is there but cannot be used ends the run. Going on would give a
        // result from the logs alone, with no sign that the database was left out.
        if (database.present && !database.settings)
            return StationEvent{"E_DB_SETTINGS", kExitSetup, platform::Cp1250ToUtf8(database.error),
                                Json{{"settings", *options.settingsPath}}};
        sources.database = database.settings;
        sources.spoolPath = SpoolPathOf(path);
    }
    // The --log files are added to the log of the settings file; they do not replace it.
    for (const std::string& log : options.logs) sources.logs.push_back(platform::FullPath(log));
    // A database alone is enough, and so is one log.
    if (sources.logs.empty() && !sources.database)
        return StationEvent{
            "E_NO_SOURCE", kExitSetup,
            "Nothing to read: the settings file names no log and no database, and no --log is given.",
            Json::object()};
    return std::nullopt;
}

// The regional settings' date-time form, learnt from their own texts.
std::optional<RegionalDateTimeForm> RegionalForm() {
    // The samples are formatted with the settings that RunReading has adopted, so that call must
    // come first. A morning and an afternoon time are both given, as a 12-hour form differs
    // between them.
    return LearnRegionalForm(platform::FormatShortDate(RegionalSampleDate()),
                             platform::FormatLongTime(RegionalSampleAm()),
                             platform::FormatLongTime(RegionalSamplePm()));
}

// Carries the formatted sample date, so the user sees which form could not be learnt.
StationEvent NoRegionalForm() {
    return {"E_REGIONAL_FORM", kExitSetup,
            "The regional date and time settings give a form that cannot be read back (a month by name).",
            Json{{"date", platform::FormatShortDate(RegionalSampleDate())}}};
}

// Shared by both commands. One log that does not open ends the run, as a result without it would
// look complete.
StationEvent LogUnreadable(const std::string& path) {
    return {"E_LOG_OPEN", kExitSetup, "The log cannot be opened.", Json{{"log", path}}};
}

// An absent option gives `otherwise` and leaves `error` alone. A text that cannot be read gives no
// value and sets `error`, which is how the caller tells this failure from a wrong order of times.
std::optional<std::int64_t> SecondsOfOption(const std::optional<std::string>& text, std::int64_t otherwise,
                                            std::string& error) {
    if (!text) return otherwise;
    std::optional<std::tm> local = ParseIsoLocalTime(*text);
    if (!local) {
        error = "\"" + *text + "\" is not a time; accepted: " + kAcceptedTimeForms;
        return std::nullopt;
    }
    // std::mktime takes the fields as local time and may also normalise them in place, which is
    // why `local` is not const.
    return static_cast<std::int64_t>(std::mktime(&*local));
}

// Replaces the file if it exists. Binary mode keeps the line ends as they are in `text`. The file
// is closed before the test because a write error may show only when the buffer is flushed; a file
// that did not open fails the same test.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return !file.fail();
}

// Holds references only, so the options, the stream and the event lines must outlive it.
// RunReading keeps them on its stack for the length of Run.
class ReportCommand {
public:
    ReportCommand(const ReadingOptions& options, std::ostream& out, EventLines& lines)
        : options_(options), out_(out), lines_(lines) {}

    int Run() {
        // The clock is read once, so both defaults of the span rest on the same moment.
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        std::string error;
        // The end comes first because the default start depends on it: 86400 seconds, or 24 hours,
        // earlier. An end of 1000000 gives a start of 913600. If the end cannot be read, the start
        // is not tried and `error` keeps the first reason.
        const std::optional<std::int64_t> until = SecondsOfOption(options_.until, now, error);
        const std::optional<std::int64_t> since =
            until ? SecondsOfOption(options_.since, *until - 86400, error) : std::nullopt;
        // Equal times are refused too, since the span would be empty. An empty `error` means that
        // both times were read and only their order is wrong.
        if (!since || !until || *since >= *until)
            return Fail({"E_USAGE", kExitUsage, error.empty() ? "--since must lie before --until" : error,
                         Json::object()});
        ReadingSources sources;
        if (std::optional<StationEvent> refused = ResolveSources(options_, sources)) return Fail(*refused);
        const std::optional<RegionalDateTimeForm> form = RegionalForm();
        if (!form) return Fail(NoRegionalForm());
        LineFigures figures;
        figures.since = *since;
        figures.until = *until;
        // Gets the same span as `figures`, so the logs and the result speak of the same time.
        LogFigures logs(*form, *since, *until);
        for (const std::string& path : sources.logs)
            if (!logs.ReadLog(path, StationOfLog(path))) return Fail(LogUnreadable(path));
        // With the database, it gives the output and the logs are checked
        // against it; a board is in both, and is counted once.
        logs.AddTo(figures, !sources.database);
        // Runs after the logs are read, because it takes the chip IDs they hold.
        if (sources.database) {
            if (std::optional<StationEvent> failed =
                    AddDatabaseFigures(*sources.database, sources.spoolPath, logs.LoggedChipIds(), figures))
                return Fail(*failed);
        } else if (sources.storedSerial) {
            figures.series = StandingOfSettings(sources.prefix, *sources.storedSerial);
        }
        return Write(figures);
    }

private:
    // Works out from the stored SN how many numbers the series has left. There is no value when
    // the SN does not fit the prefix, its counter is not a number from 0 up, or the prefix fills
    // all 8 characters and leaves no digit for a counter.
    static std::optional<SeriesStanding> StandingOfSettings(const std::string& prefix,
                                                            const std::string& stored) {
        const std::optional<std::string> counter = CounterTextOf(prefix, stored);
        std::int32_t number = 0;
        if (!counter || !ReadIntegerText(*counter, number) || number < 0 || prefix.size() >= 8)
            return std::nullopt;
        // `end` is the first number too long for the digits left. A prefix of 3 characters leaves
        // 5 digits, so `end` is 100000; a stored number of 99990 then leaves 10, itself included.
        // A number past the end gives 0 instead of a negative count.
        std::int64_t end = 1;
        for (std::size_t i = prefix.size(); i < 8; ++i) end *= 10;
        return SeriesStanding{"settings", prefix, number, std::max<std::int64_t>(0, end - number)};
    }

    // The report goes to `out` before the files are written, so it is already out when a file
    // fails. A CSV file that fails also ends the run before the HTML file is tried.
    int Write(const LineFigures& figures) {
        if (options_.json) {
            // The replace handler puts a substitute character for bytes that are not valid UTF-8;
            // the default handler would throw and lose the whole report.
            out_ << ReportJson(figures).dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        } else {
            WriteReportText(figures, out_);
        }
        // Flushed before a failure event can be written, so the report comes first.
        out_.flush();
        if (options_.csv) {
            std::ostringstream csv;
            WriteReportCsv(figures, csv);
            if (!WriteFile(*options_.csv, csv.str()))
                return Fail({"E_WRITE", kExitSetup, "The CSV file cannot be written.",
                             Json{{"file", *options_.csv}}});
        }
        if (options_.html && !WriteFile(*options_.html, ReportHtml(figures)))
            return Fail(
                {"E_WRITE", kExitSetup, "The HTML file cannot be written.", Json{{"file", *options_.html}}});
        return kExitDone;
    }

    // Returns the exit code of the event, so that `return Fail(...)` both reports and ends the
    // run.
    int Fail(const StationEvent& event) {
        lines_.Write(event);
        return event.exitCode;
    }

    const ReadingOptions& options_;
    std::ostream& out_;
    EventLines& lines_;
};

struct Neighbour {
    std::string serial;
    // Points to a string literal; nothing to free.
    const char* relation;  // "before" or "after"
};

// The serials just before and after `serial`, when its counter reads.
std::vector<Neighbour> Neighbours(const std::string& settingsPrefix, const std::string& serial) {
    std::string prefix = settingsPrefix;
    // The prefix of the settings counts only if the serial starts with it. Otherwise the prefix is
    // everything up to the last character that is not a digit: "AB120045" gives "AB" with the
    // counter "120045", and a serial of digits alone gives an empty prefix.
    if (prefix.empty() || serial.compare(0, prefix.size(), prefix) != 0) {
        const std::size_t digits = serial.find_last_not_of("0123456789");
        prefix = digits == std::string::npos ? "" : serial.substr(0, digits + 1);
    }
    std::vector<Neighbour> neighbours;
    const std::optional<std::string> counter = CounterTextOf(prefix, serial);
    std::int32_t number = 0;
    // A serial that ends in a letter has no counter, and so no neighbours; the trace then covers
    // the serial alone.
    if (!counter || counter->empty() || !ReadIntegerText(*counter, number) || number < 0) return neighbours;
    // Number 0 has nothing before it, and FollowingSerial may give no next one, so the list holds
    // from none to two entries.
    if (number > 0) neighbours.push_back({FilledSerial(prefix, std::to_string(number - 1)), "before"});
    if (const std::optional<std::string> next = FollowingSerial(prefix, serial))
        neighbours.push_back({*next, "after"});
    return neighbours;
}

// Collects its findings in one JSON report and writes the text form from that same report, so both
// forms state the same facts. Like ReportCommand, it holds references that must outlive it.
class TraceCommand {
public:
    TraceCommand(const ReadingOptions& options, std::ostream& out, EventLines& lines)
        : options_(options), out_(out), lines_(lines) {}

    int Run() {
        ReadingSources sources;
        if (std::optional<StationEvent> refused = ResolveSources(options_, sources)) return Fail(*refused);
        const std::optional<RegionalDateTimeForm> form = RegionalForm();
        if (!form) return Fail(NoRegionalForm());
        // Log lines are compared byte for byte, so the serial is put into their code page first.
        const std::string serial = platform::Utf8ToCp1250(options_.serial);
        // The serial and its neighbours are looked for together, so a log is read once for them
        // and the database is asked with one call.
        std::vector<std::string> asked{serial};
        const std::vector<Neighbour> neighbours = Neighbours(sources.prefix, serial);
        for (const Neighbour& neighbour : neighbours) asked.push_back(neighbour.serial);
        Json report{{"serial", options_.serial}};
        Json logLines = Json::object();
        // An array is made for each serial asked for, so the look-ups below find its key and a
        // serial without a line shows an empty list.
        for (const std::string& wanted : asked) logLines[platform::Cp1250ToUtf8(wanted)] = Json::array();
        Json logs = Json::array();
        for (const std::string& path : sources.logs) {
            if (!ReadLog(path, *form, asked, logLines, logs)) return Fail(LogUnreadable(path));
        }
        // Stays null when there is no database to read, which stateOf keeps apart from a serial
        // without a row.
        Json rows = nullptr;
        if (sources.database) {
            if (std::optional<StationEvent> failed = ReadDatabaseRows(*sources.database, asked, rows))
                return Fail(*failed);
        }
        // Gives null when no database was read, "absent" when it has no row for the serial, and
        // the row otherwise. WriteSerial tells the three cases apart by their JSON type.
        const auto stateOf = [&](const std::string& wanted) -> Json {
            const std::string key = platform::Cp1250ToUtf8(wanted);
            if (rows.is_null()) return nullptr;
            return rows.contains(key) ? rows[key] : Json("absent");
        };
        const std::string key = platform::Cp1250ToUtf8(serial);
        const Json database = stateOf(serial);
        // A log line or a database row is enough. Only a row is an object, so null and "absent" do
        // not count, and neither do findings about the neighbours.
        const bool found = !logLines[key].empty() || database.is_object();
        // The keys appear in the output in the order in which they are set here, as ordered_json
        // keeps it.
        report["found"] = found;
        report["database"] = database;
        report["log_lines"] = logLines[key];
        Json around = Json::array();
        for (const Neighbour& neighbour : neighbours) {
            const std::string name = platform::Cp1250ToUtf8(neighbour.serial);
            around.push_back({{"serial", name},
                              {"relation", neighbour.relation},
                              {"database", stateOf(neighbour.serial)},
                              {"log_lines", logLines[name]}});
        }
        report["neighbours"] = around;
        report["logs"] = logs;
        if (options_.json) {
            out_ << report.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        } else {
            WriteText(report);
        }
        out_.flush();
        // A serial that is not found is a result and not a failure: the report is written in full,
        // no event is sent, and only the exit code differs.
        return found ? kExitDone : kExitNotFound;
    }

private:
    // Adds the matching lines of one log to `logLines` and its counts to `logs`. Returns false
    // only when the log does not open, and then adds nothing.
    bool ReadLog(const std::string& path, const RegionalDateTimeForm& form,
                 const std::vector<std::string>& asked, Json& logLines, Json& logs) {
        LocalHourClock clock;
        std::int64_t bad = 0;
        const std::string station = StationOfLog(path);
        const LogScan scan = ScanLogFile(path, [&](std::string_view text, std::int64_t number) {
            const std::optional<LogEntry> entry = ParseLogLine(text);
            // A line that does not parse leaves `local` empty as well, so one test covers both
            // faults, and past it `entry` surely holds a value.
            const std::optional<std::tm> local =
                entry ? ReadLogDateTime(entry->dateTime, form) : std::nullopt;
            if (!local) {
                ++bad;
                return;
            }
            for (const std::string& wanted : asked) {
                if (entry->serial != wanted) continue;
                // The scan hands out a view of its own buffer, valid only during this call, so the
                // text is copied. The scan removes the LF but leaves a CR, which is dropped here.
                std::string line(text);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                logLines[platform::Cp1250ToUtf8(wanted)].push_back(
                    {{"log", path},
                     {"line", number},
                     {"at", ShownTime(clock.SecondsOf(*local))},
                     {"chip_id", entry->chipId.empty() ? Json(nullptr) : Json(std::string(entry->chipId))},
                     {"text", platform::Cp1250ToUtf8(line)}});
            }
        });
        if (!scan.opened) return false;
        // Over-long lines are counted by the scan and not handed to the callback, so adding them
        // to `bad` counts no line twice. With 3 unreadable and 2 over-long lines, bad_lines is 5.
        logs.push_back({{"log", path},
                        {"station", platform::Cp1250ToUtf8(station)},
                        {"lines", scan.lines},
                        {"bad_lines", bad + scan.tooLong}});
        return true;
    }

    // A string is taken out directly because dump() would put it in quotes; a number is shown as
    // its JSON text.
    static std::string FieldText(const Json& value) {
        return value.is_null() ? "-" : value.is_string() ? value.get<std::string>() : value.dump();
    }

    // Relies on the keys that Run sets; a key renamed there must be renamed here too.
    void WriteText(const Json& report) {
        out_ << "Serial " << report["serial"].get<std::string>() << ": "
             << (report["found"].get<bool>() ? "found" : "not found") << "\n";
        WriteSerial(report["database"], report["log_lines"]);
        for (const Json& neighbour : report["neighbours"]) {
            out_ << "\n"
                 << (neighbour["relation"] == "before" ? "Before it: " : "After it: ")
                 << neighbour["serial"].get<std::string>() << "\n";
            WriteSerial(neighbour["database"], neighbour["log_lines"]);
        }
        for (const Json& log : report["logs"])
            out_ << "\nLog " << log["log"].get<std::string>() << ": " << log["lines"] << " lines, "
                 << log["bad_lines"] << " bad lines skipped\n";
    }

    void WriteSerial(const Json& database, const Json& lines) {
        if (database.is_null()) {
            out_ << "  database: not read (no [Database] in the settings)\n";
        } else if (database.is_string()) {
            out_ << "  database: absent (no row for this serial)\n";
        } else {
            // operator[] on a const JSON object cannot add a missing key, so a row must hold the
            // six keys read here. A null value is fine and shows as "-".
            out_ << "  database: " << FieldText(database["state"]) << ", station "
                 << FieldText(database["station"]) << ", reserved " << FieldText(database["reserved_at"])
                 << ", programmed " << FieldText(database["programmed_at"]) << ", chip ID "
                 << FieldText(database["chip_id"]) << ", location " << FieldText(database["location"])
                 << "\n";
        }
        if (lines.empty()) out_ << "  logs: no line names it\n";
        for (const Json& line : lines)
            out_ << "  log " << line["log"].get<std::string>() << ":" << line["line"] << "  "
                 << line["at"].get<std::string>() << "  chip ID " << FieldText(line["chip_id"]) << "\n";
    }

    int Fail(const StationEvent& event) {
        lines_.Write(event);
        return event.exitCode;
    }

    const ReadingOptions& options_;
    std::ostream& out_;
    EventLines& lines_;
};

// The parts that both commands share. `trace` must fit `Command`, since it decides which arguments
// the parser accepts.
template <typename Command>
int RunReading(const std::vector<std::string>& arguments, bool trace, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<ReadingOptions> options = ParseReadingOptions(arguments, trace, error);
    if (!options) {
        // Written straight to `err`, because EventLines needs the --json option and the arguments
        // have just failed to parse.
        err << "E_USAGE " << error << "\n" << std::flush;
        return kExitUsage;
    }
    EventLines lines(options->json, out, err);
    try {
        // Must come before Run, which learns the date form of the logs from the regional settings.
        platform::AdoptRegionalTimeSettings();
        return Command(*options, out, lines).Run();
    } catch (const std::exception& failure) {
        // What the command throws as a std::exception ends here as one event, after any output
        // already written.
        lines.Write({"E_SETUP", kExitSetup, failure.what(), Json::object()});
        return kExitSetup;
    }
}

}  // namespace

// Stops at the first fault, sets `error` and returns no value, so the options are given out only
// when the whole command line fits.
std::optional<ReadingOptions> ParseReadingOptions(const std::vector<std::string>& arguments, bool trace,
                                                  std::string& error) {
    ReadingOptions options;
    std::size_t i = 0;
    if (trace) {
        // The serial must be the first argument. One that starts with "-" is taken for an option,
        // so such a serial cannot be traced.
        if (arguments.empty() || arguments[0].empty() || arguments[0][0] == '-') {
            error = "trace needs a SERIAL";
            return std::nullopt;
        }
        options.serial = arguments[i++];
    }
    for (; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // For a trace the four report options do not take a value and so match no branch below;
        // they end as unknown.
        const bool takesValue = option == "-I" || option == "--log" ||
                                (!trace && (option == "--since" || option == "--until" ||
                                            option == "--html" || option == "--csv"));
        // Checked before a value is read, so each `++i` below stays inside the list.
        if (takesValue && (i + 1 == arguments.size() || arguments[i + 1].empty())) {
            error = option + " needs a value";
            return std::nullopt;
        }
        // Refuses an option that is already set and then leaves `i` where it is; the caller
        // reports it as repeated.
        const auto once = [&](std::optional<std::string>& value) {
            if (value) return false;
            value = arguments[++i];
            return true;
        };
        bool taken = false;
        if (option == "--json") {
            taken = !options.json;
            options.json = true;
        } else if (option == "--log") {
            // The one option that may be repeated: each use adds a log.
            options.logs.push_back(arguments[++i]);
            taken = true;
        } else if (option == "-I") {
            taken = once(options.settingsPath);
        } else if (takesValue) {
            // The choice yields the member itself and not a copy, so `once` fills the option that
            // was named.
            taken = once(option == "--since"   ? options.since
                         : option == "--until" ? options.until
                         : option == "--html"  ? options.html
                                               : options.csv);
        }
        if (!taken) {
            error = "option \"" + option + "\" is unknown or repeated";
            return std::nullopt;
        }
    }
    if (!options.settingsPath && options.logs.empty()) {
        error = std::string(trace ? "trace" : "report") + " needs -I FILE or --log FILE";
        return std::nullopt;
    }
    // Bad times are refused here, before any file is read. A trace never sets either of them, so
    // the loop passes over both.
    for (const std::optional<std::string>* time : {&options.since, &options.until}) {
        if (*time && !ParseIsoLocalTime(**time)) {
            error = "\"" + **time + "\" is not a time; accepted: " + kAcceptedTimeForms;
            return std::nullopt;
        }
    }
    return options;
}

int RunReportCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    return RunReading<ReportCommand>(arguments, false, out, err);
}

int RunTraceCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    return RunReading<TraceCommand>(arguments, true, out, err);
}

}  // namespace kalvane
