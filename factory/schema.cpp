/*
 * Installs the database schema by script and judges whether a login can work with it. CheckSchema
 * is the full look: it reads the version, then clashing prefixes and absent views or role, and
 * last asks for the listed rights in one row whose columns follow the two tables of rights.
 * CheckSchemaVersion stops after the first step. The helpers hand failures back as DbError, and
 * CheckSchema decides which of them its result carries.
 */
#include "factory/schema.h"

namespace kalvane::factory {

namespace {

struct Right {
    const char* name;
    const char* test;  // a fixed expression of the server's privilege functions
};

// The tests name no user, so PostgreSQL answers for the session's own login. A function is looked
// up by its argument types: a signature here that differs from the schema's makes the server
// reject the whole query instead of answering false.
constexpr Right kNeeded[] = {
    {"USAGE on schema kalvane", "has_schema_privilege('kalvane', 'USAGE')"},
    {"SELECT on kalvane.schema_version", "has_table_privilege('kalvane.schema_version', 'SELECT')"},
    {"SELECT on kalvane.series", "has_table_privilege('kalvane.series', 'SELECT')"},
    {"SELECT on kalvane.devices", "has_table_privilege('kalvane.devices', 'SELECT')"},
    {"EXECUTE on kalvane.reserve",
     "has_function_privilege('kalvane.reserve(text, text, bigint, boolean, text, boolean)', 'EXECUTE')"},
    {"EXECUTE on kalvane.record_programmed",
     "has_function_privilege('kalvane.record_programmed(text, timestamptz, text, text)', 'EXECUTE')"},
    {"EXECUTE on kalvane.record_failed", "has_function_privilege('kalvane.record_failed(text)', 'EXECUTE')"},
    {"EXECUTE on kalvane.move_series",
     "has_function_privilege('kalvane.move_series(text, bigint)', 'EXECUTE')"},
};

// A station changes the tables only through the functions, which keep the
// series' rules; any right to write them directly could break those.
constexpr Right kNeedless[] = {
    {"INSERT into kalvane.devices", "has_any_column_privilege('kalvane.devices', 'INSERT')"},
    {"UPDATE of kalvane.devices", "has_any_column_privilege('kalvane.devices', 'UPDATE')"},
    {"DELETE on kalvane.devices", "has_table_privilege('kalvane.devices', 'DELETE')"},
    {"TRUNCATE on kalvane.devices", "has_table_privilege('kalvane.devices', 'TRUNCATE')"},
    {"INSERT into kalvane.series", "has_any_column_privilege('kalvane.series', 'INSERT')"},
    {"UPDATE of kalvane.series", "has_any_column_privilege('kalvane.series', 'UPDATE')"},
    {"DELETE on kalvane.series", "has_table_privilege('kalvane.series', 'DELETE')"},
    {"TRUNCATE on kalvane.series", "has_table_privilege('kalvane.series', 'TRUNCATE')"},
};

// One SELECT with the tests of kNeeded as its first columns and those of kNeedless after them.
// CheckSchema reads the answers by position, so both must walk the tables in the same order.
std::string RightsQuery() {
    std::string query = "SELECT ";
    for (const Right& right : kNeeded) query += std::string(right.test) + ", ";
    for (const Right& right : kNeedless) query += std::string(right.test) + ", ";
    // Cuts the comma and space left after the last test.
    query.resize(query.size() - 2);
    return query;
}

}  // namespace

DbError ApplySchema(Session& session) {
    DbError error = session.RunScript(kSchemaSql);
    // The script's own transaction failed halfway: end it, nothing applied.
    if (error) session.RunScript("ROLLBACK");
    return error;
}

namespace {

// The schema's version (0: none recorded), or why it cannot be read.
DbError ReadVersion(Session& session, int& version) {
    Rows found = session.Run("SELECT max(version) FROM kalvane.schema_version");
    if (found.error) {
        if (found.error.kind == DbError::Kind::Schema)
            found.error.text += " (apply install/postgresql/kalvane.sql: kalvane-station db init)";
        return found.error;
    }
    // max over an empty table gives one row holding NULL, so that case ends as 0 too. After a
    // failed query the caller's version stays untouched.
    version = !found.rows.empty() && found.rows[0][0] ? std::stoi(*found.rows[0][0]) : 0;
    if (version == kSchemaVersion) return DbError();
    return {DbError::Kind::Schema,
            "the schema kalvane is version " + std::to_string(version) + ", this program needs " +
                std::to_string(kSchemaVersion) +
                (version < kSchemaVersion ? " (kalvane-station db init upgrades it)" : ""),
            ""};
}

// A series can appear in several groups: J2, J20 and J200 give J2 with all three series and J20
// with the last two. The digit pattern also matches an empty rest, which catches equal prefixes,
// and UNION drops the repeats that pairing leaves.
std::vector<PrefixClash> ReadClashes(Session& session, DbError& error) {
    std::vector<PrefixClash> clashes;
    // The rule of install/postgresql/kalvane.sql: the same prefix, or one
    // that is another followed by digits, grouped under the shorter one.
    Rows found = session.Run(
        "WITH pairs AS (SELECT a.prefix, a.name AS one, b.name AS other FROM kalvane.series a "
        "JOIN kalvane.series b ON b.name <> a.name AND starts_with(b.prefix, a.prefix) "
        "AND substr(b.prefix, length(a.prefix) + 1) ~ '^[0-9]*$') "
        "SELECT prefix, name FROM (SELECT prefix, one AS name FROM pairs UNION SELECT prefix, other FROM "
        "pairs) "
        "AS members ORDER BY prefix, name");
    if ((error = found.error)) return clashes;
    for (const std::vector<Field>& row : found.rows) {
        const std::string prefix = row[0].value_or("");
        // Rows come sorted by prefix, so a change of prefix starts a new group; without that order
        // one prefix would be split over several.
        if (clashes.empty() || clashes.back().prefix != prefix) clashes.push_back({prefix, {}});
        clashes.back().series.push_back(row[1].value_or(""));
    }
    return clashes;
}

// The views and the role of this version that `session`'s database lacks.
std::vector<std::string> ReadAbsent(Session& session, DbError& error) {
    std::vector<std::string> absent;
    Rows found = session.Run(
        "SELECT name FROM unnest(ARRAY['kalvane.output_per_hour', 'kalvane.failures', "
        "'kalvane.open_reservations', 'kalvane.series_standing']) AS name WHERE to_regclass(name) IS NULL "
        "UNION ALL SELECT 'role kalvane_reader' WHERE NOT EXISTS "
        "(SELECT FROM pg_catalog.pg_roles WHERE rolname = 'kalvane_reader')");
    if ((error = found.error)) return absent;
    for (const std::vector<Field>& row : found.rows) absent.push_back(row[0].value_or(""));
    return absent;
}

}  // namespace

DbError CheckSchemaVersion(Session& session) {
    int version = 0;
    return ReadVersion(session, version);
}

SchemaCheck CheckSchema(Session& session) {
    SchemaCheck check;
    check.error = ReadVersion(session, check.version);
    // With another version recorded, say 2, the check goes on despite the error, so that clashes
    // and absent items can still be named. Version 0 ends it here.
    if (check.error && (check.version == 0 || check.error.kind != DbError::Kind::Schema)) return check;
    DbError clashError;
    check.clashes = ReadClashes(session, clashError);
    DbError absentError;
    if (!clashError) check.absent = ReadAbsent(session, absentError);
    // The version's error outranks a failure of the two reads above. The rights are not asked for
    // then, as another version may lack a function that the query names.
    if (check.error) return check;
    if ((check.error = clashError) || (check.error = absentError)) return check;
    Rows rights = session.Run(RightsQuery().c_str());
    if ((check.error = rights.error)) return check;
    const std::vector<Field>& found = rights.rows.at(0);
    std::size_t column = 0;
    for (const Right& right : kNeeded) {
        // PostgreSQL writes a boolean as t or f; anything but t, NULL included, counts as a
        // missing right.
        if (found.at(column++) != Field("t")) check.missing.emplace_back(right.name);
    }
    for (const Right& right : kNeedless) {
        // column runs on from the first loop, so this table's first test sits right after the last
        // needed one.
        if (found.at(column++) == Field("t")) check.needless.emplace_back(right.name);
    }
    return check;
}

}  // namespace kalvane::factory
