/*
 * Sends the changes to series and serials as SQL and turns each answer into an outcome struct.
 * Reserve and ReserveNumber share ReserveIn, the one path with an explicit transaction: BEGIN, the
 * call of kalvane.reserve, then COMMIT for a reservation and ROLLBACK otherwise. MarkProgrammed
 * and MarkFailed send a single call each and let Recorded judge the state the row had before.
 * CreateSeries ends in ReadSeries to report what stands after its insert. UtcTimeText needs no
 * session.
 */
#include "factory/series_record.h"

#include <cstdio>

namespace kalvane::factory {

namespace {

// Ends a transaction that failed; the failure reported is the first one.
void RollBack(Session& session) {
    session.RunScript("ROLLBACK");
}

std::int64_t NumberOf(const Field& field) {
    return field ? std::stoll(*field) : 0;
}

DbError NoSeries(const std::string& series) {
    return {DbError::Kind::Schema, "the series \"" + series + "\" is not in the database", ""};
}

// The columns of kalvane.reserve's outcome, in this order.
enum ReserveColumn { kOutcome, kSerial, kNumber, kLockedNext, kUsedState, kUsedStation, kUsedReservedAt };

// What kalvane.reserve's row says, the error of an outcome that refuses
// included.
ReserveOutcome OutcomeOf(const std::vector<Field>& row, const std::string& series) {
    ReserveOutcome outcome;
    const std::string said = row.at(kOutcome).value_or("");
    const std::string serial = row.at(kSerial).value_or("");
    // Read before the outcome is looked at, so that refusals such as board_in_series carry the
    // locked number too; NULL becomes 0.
    outcome.lockedNext = NumberOf(row.at(kLockedNext));
    if (said == "reserved") {
        outcome.reserved = Reservation{serial, NumberOf(row.at(kNumber))};
    } else if (said == "used") {
        outcome.used = UsedSerial{serial, row.at(kUsedState).value_or(""), row.at(kUsedStation).value_or(""),
                                  row.at(kUsedReservedAt).value_or("")};
    } else if (said == "backward") {
        outcome.backward = true;
    } else if (said == "board_in_series") {
        outcome.boardInSeries = true;
    } else if (said == "unformable") {
        // For this outcome the serial column holds the text that could not become a serial, and
        // the message quotes it.
        outcome.error = {DbError::Kind::Rejected,
                         "the series \"" + series + "\" cannot form a serial of 8 characters from " + serial,
                         ""};
    } else if (said == "no_series") {
        outcome.error = NoSeries(series);
    } else {
        // An unknown or NULL outcome leaves reserved unset, which makes ReserveIn roll back
        // instead of committing a change it cannot interpret.
        outcome.error = {DbError::Kind::Schema, "kalvane.reserve gave an unknown outcome \"" + said + "\"",
                         ""};
    }
    return outcome;
}

// Reserve and ReserveNumber: `asked` the number asked for, nullopt for the
// series' next. BEGIN goes first, so that a connection that dropped since
// its last statement fails before anything is sent that may reserve.
ReserveOutcome ReserveIn(Session& session, const std::string& series, const std::string& station,
                         std::optional<std::int64_t> asked, bool backwardConfirmed,
                         const std::string& boardSerial, bool rework) {
    ReserveOutcome outcome;
    if ((outcome.error = session.RunScript("BEGIN"))) return outcome;
    Rows found = session.Run(
        "SELECT outcome, serial, number, locked_next, used_state, used_station, used_reserved_at "
        "FROM kalvane.reserve($1, $2, $3::bigint, $4::boolean, $5, $6::boolean)",
        {series, station, asked ? Field(std::to_string(*asked)) : Field(),
         backwardConfirmed ? "true" : "false", boardSerial.empty() ? Field() : Field(boardSerial),
         rework ? "true" : "false"});
    if (found.error || found.rows.size() != 1) {
        outcome.error =
            found.error ? found.error : DbError{DbError::Kind::Schema, "kalvane.reserve gave no outcome", ""};
        RollBack(session);
        return outcome;
    }
    outcome = OutcomeOf(found.rows[0], series);
    // The refusals must end the transaction too, since it would otherwise stay open on the session
    // and keep its locks.
    if (!outcome.reserved) {
        RollBack(session);
        return outcome;
    }
    // Set before sending, because a COMMIT whose answer gets lost may still have taken effect on
    // the server.
    outcome.commitSent = true;
    // On failure the serial is withdrawn, so that no caller uses one whose row is not known to be
    // committed; error and commitSent remain to tell this case apart.
    if ((outcome.error = session.RunScript("COMMIT"))) outcome.reserved.reset();
    return outcome;
}

}  // namespace

ReserveOutcome Reserve(Session& session, const std::string& series, const std::string& station,
                       const std::string& boardSerial, bool rework) {
    return ReserveIn(session, series, station, std::nullopt, false, boardSerial, rework);
}

ReserveOutcome ReserveNumber(Session& session, const std::string& series, const std::string& station,
                             std::int64_t number, bool backwardConfirmed, const std::string& boardSerial,
                             bool rework) {
    return ReserveIn(session, series, station, number, backwardConfirmed, boardSerial, rework);
}

namespace {

// The record of `serial` as `state`, from what the schema's record function
// gave (`called`: the row's state before the call, NULL for no row). Fine
// when the row was reserved or holds `state` already (a record replayed),
// a refusal otherwise.
DbError Recorded(Rows called, const std::string& serial, const std::string& state) {
    if (called.error) return called.error;
    // No row, a row without columns and NULL all count as no reservation.
    const Field before = called.rows.empty() || called.rows[0].empty() ? Field() : called.rows[0][0];
    if (!before) return {DbError::Kind::Rejected, "the serial " + serial + " has no reservation", ""};
    // A replayed programmed record finds its own state and succeeds; one that finds failed is
    // refused.
    if (*before == "reserved" || *before == state) return DbError();
    return {DbError::Kind::Rejected, "the serial " + serial + " is recorded as " + *before + ", not " + state,
            ""};
}

}  // namespace

DbError MarkProgrammed(Session& session, const std::string& serial, const std::string& programmedAt,
                       const std::string& chipId, const std::string& location) {
    // Empty texts go out as NULL rather than as empty strings.
    const Field chip = chipId.empty() ? Field() : Field(chipId);
    const Field where = location.empty() ? Field() : Field(location);
    return Recorded(session.Run("SELECT kalvane.record_programmed($1, $2::timestamptz, $3, $4)",
                                {serial, programmedAt, chip, where}),
                    serial, "programmed");
}

DbError MarkFailed(Session& session, const std::string& serial) {
    return Recorded(session.Run("SELECT kalvane.record_failed($1)", {serial}), serial, "failed");
}

SeriesRead ReadSeries(Session& session, const std::string& series) {
    SeriesRead read;
    Rows found = session.Run("SELECT prefix, next_number FROM kalvane.series WHERE name = $1", {series});
    // Either error or state gets set, so a caller may read state once it has seen that error is
    // clear.
    if (found.error || found.rows.empty()) {
        read.error = found.error ? found.error : NoSeries(series);
        return read;
    }
    read.state = SeriesState{found.rows[0][0].value_or(""), NumberOf(found.rows[0][1])};
    return read;
}

MoveOutcome MoveSeries(Session& session, const std::string& series, std::int64_t number) {
    MoveOutcome outcome;
    Rows moved = session.Run("SELECT kalvane.move_series($1, $2::bigint)", {series, std::to_string(number)});
    if ((outcome.error = moved.error)) return outcome;
    // A missing answer becomes an empty word, which ends as an unknown outcome below.
    const std::string said = moved.rows.empty() || moved.rows[0].empty() ? "" : moved.rows[0][0].value_or("");
    outcome.moved = said == "moved";
    outcome.backward = said == "backward";
    if (said == "no_series") {
        outcome.error = NoSeries(series);
    } else if (said == "beyond_range") {
        outcome.error = {DbError::Kind::Rejected,
                         "the series \"" + series + "\" cannot move to " + std::to_string(number) +
                             ": beyond the numbers its prefix leaves room for in 8 characters",
                         ""};
    } else if (!outcome.moved && !outcome.backward) {
        outcome.error = {DbError::Kind::Schema,
                         "kalvane.move_series gave an unknown outcome \"" + said + "\"", ""};
    }
    return outcome;
}

SeriesRead CreateSeries(Session& session, const std::string& series, const std::string& prefix,
                        std::int64_t nextNumber) {
    Rows made = session.Run(
        "INSERT INTO kalvane.series (name, prefix, next_number) VALUES ($1, $2, $3) ON CONFLICT (name) DO "
        "NOTHING",
        {series, prefix, std::to_string(nextNumber)});
    // ON CONFLICT covers the name alone: an existing series passes on to the read at the end,
    // while a taken prefix still raises the unique violation 23505. Only the error's text is
    // replaced, its kind stays, and without a found owner the server's text stays as well.
    if (made.error.sqlState == "23505") {
        // The name is free, the prefix is not (series_prefix_key).
        Rows owner = session.Run("SELECT name FROM kalvane.series WHERE prefix = $1", {prefix});
        if (!owner.error && !owner.rows.empty()) {
            made.error.text = "the prefix " + prefix + " belongs to the series \"" +
                              owner.rows[0][0].value_or("") + "\" already: a prefix belongs to one series";
        }
    }
    if (made.error) return SeriesRead{std::nullopt, made.error};
    // Reads the row back because an existing series keeps its own prefix and number, which may
    // differ from those asked for.
    return ReadSeries(session, series);
}

std::string UtcTimeText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const long long micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    long long days = micros / 86400000000LL;
    long long inDay = micros % 86400000000LL;
    // Division truncates toward zero, so a time before 1970 can leave a negative rest. One
    // microsecond before the epoch gives day 0 and rest -1, which become day -1 and 86399999999.
    if (inDay < 0) {
        inDay += 86400000000LL;
        --days;
    }
    // The civil date of a day count since 1970-01-01 (Howard Hinnant's
    // days-to-civil), free of the C library's shared broken-down time.
    const long long shifted = days + 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
    // days. Subtracting 146096 first makes negative counts round down. Day 0 gives shifted 719468,
    // era 4 and dayOfEra 135080.
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long dayOfEra = shifted - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
    // era: (135080 - 92 + 3 - 0) / 365 = 369, which leaves dayOfYear 306.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Index 0 is March, and 153 days is the length of March to July and of August to December. Day
    // 306 gives index 10, so day 1 of month 1.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 369 + 1600 + 1 = 1970.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const long long seconds = inDay / 1000000;
    char text[48];
    // The +00 offset keeps the server from reading the text in its session's time zone. An inDay
    // of 3723000004 prints as 01:02:03.000004.
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%06lld+00", year, month, day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60, inDay % 1000000);
    return text;
}

}  // namespace kalvane::factory
