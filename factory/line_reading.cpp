#include "factory/line_reading.h"

#include <algorithm>
#include <map>

namespace kalvane::factory {

namespace {

std::int64_t NumberOf(const Field& field) {
    return field ? std::stoll(*field) : 0;
}

// The end of a prefix's range: the first number whose serial no longer
// fits in 8 characters (kalvane.range_end).
std::int64_t RangeEnd(const std::string& prefix) {
    std::int64_t end = 1;
    if (prefix.size() >= 8) return 0;
    for (std::size_t i = prefix.size(); i < 8; ++i) end *= 10;
    return end;
}

DbError AddSeries(Session& session, const std::string& series, LineFigures& figures) {
    const Rows found =
        session.Run("SELECT name, prefix, next_number FROM kalvane.series WHERE name = $1", {series});
    if (found.error) return found.error;
    if (found.rows.empty())
        return {DbError::Kind::Schema, "the series \"" + series + "\" is not in the database", ""};
    const std::vector<Field>& row = found.rows[0];
    SeriesStanding standing{row[0].value_or(""), row[1].value_or(""), NumberOf(row[2]), 0};
    standing.left = std::max<std::int64_t>(0, RangeEnd(standing.prefix) - standing.next);
    figures.series = standing;
    return DbError();
}

DbError AddOutput(Session& session, const Field& series, const Field& since, const Field& until,
                  LineFigures& figures) {
    const Rows found = session.Run(
        // Binned as timestamps, and only the bins turned into seconds:
        // extract(epoch) gives numeric, slow over a million rows.
        "SELECT extract(epoch FROM hour)::bigint, station, programmed FROM ("
        "SELECT date_bin('1 hour', programmed_at, timestamptz '1970-01-01Z') AS hour, station, "
        "count(*) AS programmed FROM kalvane.devices WHERE series = $1 AND state = 'programmed' "
        "AND programmed_at >= to_timestamp($2::bigint) AND programmed_at < to_timestamp($3::bigint) "
        "GROUP BY 1, 2) AS hours ORDER BY 1, 2",
        {series, since, until});
    if (found.error) return found.error;
    for (const std::vector<Field>& row : found.rows)
        figures.perHour.push_back({NumberOf(row[0]), row[1].value_or(""), NumberOf(row[2])});
    return DbError();
}

DbError AddFailures(Session& session, const Field& series, const Field& since, const Field& until,
                    LineFigures& figures) {
    const Rows found = session.Run(
        "SELECT station, count(*) FILTER (WHERE state = 'failed'), "
        "count(*) FILTER (WHERE state IN ('programmed', 'failed')) "
        "FROM kalvane.devices WHERE series = $1 "
        "AND reserved_at >= to_timestamp($2::bigint) AND reserved_at < to_timestamp($3::bigint) "
        "GROUP BY station ORDER BY station",
        {series, since, until});
    if (found.error) return found.error;
    std::int64_t rows = 0;
    for (const std::vector<Field>& row : found.rows) {
        figures.failures.push_back({row[0].value_or(""), NumberOf(row[1]), NumberOf(row[2])});
        rows += NumberOf(row[2]);
    }
    figures.sources.push_back({"database", rows, 0});
    figures.failuresKnown = true;
    return DbError();
}

DbError AddOpenReservations(Session& session, const Field& series, LineFigures& figures) {
    const Rows found = session.Run(
        "SELECT serial, station, coalesce(location, ''), extract(epoch FROM reserved_at)::bigint "
        "FROM kalvane.devices WHERE series = $1 AND state = 'reserved' "
        "AND reserved_at < now() - interval '10 minutes' ORDER BY reserved_at, serial",
        {series});
    if (found.error) return found.error;
    for (const std::vector<Field>& row : found.rows)
        figures.openReservations.push_back(
            {row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), NumberOf(row[3])});
    return DbError();
}

// Serials that a log gives with one chip ID and the database with another:
// two boards under one serial.
DbError AddContradictions(Session& session, const std::vector<LoggedChipId>& logged, LineFigures& figures) {
    if (logged.empty()) return DbError();
    std::vector<std::string> serials;
    std::vector<std::string> chipIds;
    serials.reserve(logged.size());
    chipIds.reserve(logged.size());
    for (const LoggedChipId& line : logged) {
        serials.push_back(line.serial);
        chipIds.push_back(line.chipId);
    }
    const Rows found = session.Run(
        "SELECT d.serial, d.station, extract(epoch FROM d.programmed_at)::bigint, d.chip_id, l.position "
        "FROM unnest($1::text[], $2::text[]) WITH ORDINALITY AS l(serial, chip_id, position) "
        "JOIN kalvane.devices d ON d.serial = l.serial "
        "WHERE d.state = 'programmed' AND d.chip_id IS NOT NULL AND d.chip_id <> l.chip_id "
        "ORDER BY d.serial, l.position",
        {TextArrayLiteral(serials), TextArrayLiteral(chipIds)});
    if (found.error) return found.error;
    // Rows come by serial: its log lines, then the database's row.
    for (std::size_t i = 0; i < found.rows.size();) {
        const std::string serial = found.rows[i][0].value_or("");
        const std::vector<Field>& first = found.rows[i];
        const Sighting inDatabase{"database (" + first[1].value_or("") + ")", NumberOf(first[2]),
                                  first[3].value_or("")};
        std::vector<Sighting> inLogs;
        for (; i < found.rows.size() && found.rows[i][0].value_or("") == serial; ++i) {
            const LoggedChipId& line = logged.at(static_cast<std::size_t>(NumberOf(found.rows[i][4]) - 1));
            inLogs.push_back({line.source, line.at, line.chipId});
        }
        auto known =
            std::find_if(figures.duplicates.begin(), figures.duplicates.end(),
                         [&](const DuplicateSerial& duplicate) { return duplicate.serial == serial; });
        // A serial on two log lines holds every line of it already.
        if (known == figures.duplicates.end()) {
            figures.duplicates.push_back({serial, inLogs});
            known = figures.duplicates.end() - 1;
        }
        known->sightings.push_back(inDatabase);
    }
    return DbError();
}

}  // namespace

std::string TextArrayLiteral(const std::vector<std::string>& texts) {
    std::string literal = "{";
    for (const std::string& text : texts) {
        if (literal.size() > 1) literal += ',';
        literal += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

DbError AddLineFigures(Session& session, const std::string& series, const std::vector<LoggedChipId>& logged,
                       LineFigures& figures) {
    const Field seriesField = series;
    const Field since = std::to_string(figures.since);
    const Field until = std::to_string(figures.until);
    if (DbError error = AddSeries(session, series, figures)) return error;
    if (DbError error = AddOutput(session, seriesField, since, until, figures)) return error;
    if (DbError error = AddFailures(session, seriesField, since, until, figures)) return error;
    if (DbError error = AddOpenReservations(session, seriesField, figures)) return error;
    return AddContradictions(session, logged, figures);
}

DeviceRows ReadDevices(Session& session, const std::vector<std::string>& serials) {
    DeviceRows result;
    const Rows found = session.Run(
        "SELECT d.serial, d.series, d.state, d.station, extract(epoch FROM d.reserved_at)::bigint, "
        "extract(epoch FROM d.programmed_at)::bigint, coalesce(d.chip_id, ''), coalesce(d.location, '') "
        "FROM unnest($1::text[]) WITH ORDINALITY AS asked(serial, position) "
        "JOIN kalvane.devices d ON d.serial = asked.serial ORDER BY asked.position",
        {TextArrayLiteral(serials)});
    if ((result.error = found.error)) return result;
    for (const std::vector<Field>& row : found.rows) {
        DeviceRow device{row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), row[3].value_or(""),
                         NumberOf(row[4]),    std::nullopt,        row[6].value_or(""), row[7].value_or("")};
        if (row[5]) device.programmedAt = NumberOf(row[5]);
        result.rows.push_back(device);
    }
    return result;
}

}  // namespace kalvane::factory
