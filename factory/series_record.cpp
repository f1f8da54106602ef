#include "factory/series_record.h"

#include <cstdio>

#include "rules/serial_number.h"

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

}  // namespace

namespace {

// The reservation of `number` of the series (locked, standing at `next`
// with `prefix`) inside the open transaction; the series moves to
// number + 1 unless it stands beyond that. Ends the transaction.
ReserveOutcome ReserveLocked(Session& session, const std::string& series, const std::string& station,
                             const std::string& prefix, std::int64_t number, std::int64_t next) {
    ReserveOutcome outcome;
    const FullSerial serial = FormFullSerial(prefix, std::to_string(number));
    if (serial.tooLong || HasControlCharacter(serial.text)) {
        outcome.error = {DbError::Kind::Rejected,
                         "the series \"" + series + "\" cannot form a serial of 8 characters from " +
                             FilledSerial(prefix, std::to_string(number)),
                         ""};
        RollBack(session);
        return outcome;
    }
    Rows inserted = session.Run(
        "INSERT INTO kalvane.devices (serial, series, state, station) VALUES ($1, $2, 'reserved', $3) "
        "ON CONFLICT (serial) DO NOTHING",
        {serial.text, series, station});
    if (!inserted.error && inserted.changed == 0) {
        Rows used = session.Run(
            "SELECT state, station, reserved_at::text FROM kalvane.devices WHERE serial = $1", {serial.text});
        if (!used.error && !used.rows.empty()) {
            outcome.used = UsedSerial{serial.text, used.rows[0][0].value_or(""), used.rows[0][1].value_or(""),
                                      used.rows[0][2].value_or("")};
        }
        outcome.error = used.error;
        RollBack(session);
        return outcome;
    }
    Rows moved = inserted.error || number < next
                     ? std::move(inserted)
                     : session.Run("UPDATE kalvane.series SET next_number = $2 WHERE name = $1",
                                   {series, std::to_string(number + 1)});
    if (moved.error) {
        outcome.error = moved.error;
        RollBack(session);
        return outcome;
    }
    if ((outcome.error = session.RunScript("COMMIT"))) return outcome;
    outcome.reserved = Reservation{serial.text, number};
    return outcome;
}

// Reserve and ReserveNumber: `asked` the number asked for, nullopt for the
// series' next.
ReserveOutcome ReserveIn(Session& session, const std::string& series, const std::string& station,
                         std::optional<std::int64_t> asked, bool backwardConfirmed) {
    ReserveOutcome outcome;
    // A station that hangs holding the series' row must not stop the line
    // for long: the others give up after 5 s.
    if ((outcome.error = session.RunScript("BEGIN; SET LOCAL lock_timeout = '5s'"))) return outcome;
    Rows found =
        session.Run("SELECT prefix, next_number FROM kalvane.series WHERE name = $1 FOR UPDATE", {series});
    if (found.error || found.rows.empty()) {
        outcome.error = found.error ? found.error : NoSeries(series);
        RollBack(session);
        return outcome;
    }
    const std::int64_t next = NumberOf(found.rows[0][1]);
    const std::int64_t number = asked.value_or(next);
    if (number < next && !backwardConfirmed) {
        outcome.backward = true;
        RollBack(session);
        return outcome;
    }
    return ReserveLocked(session, series, station, found.rows[0][0].value_or(""), number, next);
}

}  // namespace

ReserveOutcome Reserve(Session& session, const std::string& series, const std::string& station) {
    return ReserveIn(session, series, station, std::nullopt, false);
}

ReserveOutcome ReserveNumber(Session& session, const std::string& series, const std::string& station,
                             std::int64_t number, bool backwardConfirmed) {
    return ReserveIn(session, series, station, number, backwardConfirmed);
}

namespace {

// After an update that changed no row: fine when the serial's row already
// holds `state` (a record replayed), a refusal otherwise.
DbError AlreadyRecordedAs(Session& session, const std::string& serial, const std::string& state) {
    Rows found = session.Run("SELECT state FROM kalvane.devices WHERE serial = $1", {serial});
    if (found.error) return found.error;
    if (found.rows.empty())
        return {DbError::Kind::Rejected, "the serial " + serial + " has no reservation", ""};
    const std::string recorded = found.rows[0][0].value_or("");
    if (recorded == state) return DbError();
    return {DbError::Kind::Rejected,
            "the serial " + serial + " is recorded as " + recorded + ", not " + state, ""};
}

}  // namespace

DbError MarkProgrammed(Session& session, const std::string& serial, const std::string& programmedAt,
                       const std::string& chipId, const std::string& location) {
    const Field chip = chipId.empty() ? Field() : Field(chipId);
    const Field where = location.empty() ? Field() : Field(location);
    Rows marked = session.Run(
        "UPDATE kalvane.devices SET state = 'programmed', programmed_at = $2, chip_id = $3, location = $4 "
        "WHERE serial = $1 AND state = 'reserved'",
        {serial, programmedAt, chip, where});
    if (marked.error || marked.changed == 1) return marked.error;
    return AlreadyRecordedAs(session, serial, "programmed");
}

DbError MarkFailed(Session& session, const std::string& serial) {
    Rows marked = session.Run(
        "UPDATE kalvane.devices SET state = 'failed' WHERE serial = $1 AND state = 'reserved'", {serial});
    if (marked.error || marked.changed == 1) return marked.error;
    return AlreadyRecordedAs(session, serial, "failed");
}

SeriesRead ReadSeries(Session& session, const std::string& series) {
    SeriesRead read;
    Rows found = session.Run("SELECT prefix, next_number FROM kalvane.series WHERE name = $1", {series});
    if (found.error || found.rows.empty()) {
        read.error = found.error ? found.error : NoSeries(series);
        return read;
    }
    read.state = SeriesState{found.rows[0][0].value_or(""), NumberOf(found.rows[0][1])};
    return read;
}

MoveOutcome MoveSeries(Session& session, const std::string& series, std::int64_t number,
                       bool backwardConfirmed) {
    MoveOutcome outcome;
    Rows moved = session.Run(
        "UPDATE kalvane.series SET next_number = $2 WHERE name = $1 AND (next_number <= $2 OR $3::boolean)",
        {series, std::to_string(number), backwardConfirmed ? "true" : "false"});
    if ((outcome.error = moved.error)) return outcome;
    if (moved.changed == 1) {
        outcome.moved = true;
        return outcome;
    }
    SeriesRead read = ReadSeries(session, series);
    outcome.error = read.error;
    outcome.backward = !read.error;
    return outcome;
}

SeriesRead CreateSeries(Session& session, const std::string& series, const std::string& prefix,
                        std::int64_t nextNumber) {
    Rows made = session.Run(
        "INSERT INTO kalvane.series (name, prefix, next_number) VALUES ($1, $2, $3) ON CONFLICT (name) DO "
        "NOTHING",
        {series, prefix, std::to_string(nextNumber)});
    if (made.error) return SeriesRead{std::nullopt, made.error};
    return ReadSeries(session, series);
}

std::string UtcTimeText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const long long micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    long long days = micros / 86400000000LL;
    long long inDay = micros % 86400000000LL;
    if (inDay < 0) {
        inDay += 86400000000LL;
        --days;
    }
    // The civil date of a day count since 1970-01-01 (Howard Hinnant's
    // days-to-civil), free of the C library's shared broken-down time.
    const long long shifted = days + 719468;
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long dayOfEra = shifted - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const long long seconds = inDay / 1000000;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%06lld+00", year, month, day,
                  seconds / 3600, seconds / 60 % 60, seconds % 60, inDay % 1000000);
    return text;
}

}  // namespace kalvane::factory
