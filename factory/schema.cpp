#include "factory/schema.h"

namespace kalvane::factory {

namespace {

struct Right {
    const char* name;
    const char* test;  // a fixed expression of the server's privilege functions
};

constexpr Right kNeeded[] = {
    {"USAGE on schema kalvane", "has_schema_privilege('kalvane', 'USAGE')"},
    {"SELECT on kalvane.schema_version", "has_table_privilege('kalvane.schema_version', 'SELECT')"},
    {"SELECT on kalvane.series", "has_table_privilege('kalvane.series', 'SELECT')"},
    {"UPDATE of kalvane.series.next_number",
     "has_column_privilege('kalvane.series', 'next_number', 'UPDATE')"},
    {"SELECT on kalvane.devices", "has_table_privilege('kalvane.devices', 'SELECT')"},
    {"INSERT into kalvane.devices", "has_column_privilege('kalvane.devices', 'serial', 'INSERT')"},
    {"UPDATE of kalvane.devices.state", "has_column_privilege('kalvane.devices', 'state', 'UPDATE')"},
    {"UPDATE of kalvane.devices.programmed_at",
     "has_column_privilege('kalvane.devices', 'programmed_at', 'UPDATE')"},
    {"UPDATE of kalvane.devices.chip_id", "has_column_privilege('kalvane.devices', 'chip_id', 'UPDATE')"},
    {"UPDATE of kalvane.devices.location", "has_column_privilege('kalvane.devices', 'location', 'UPDATE')"},
};

constexpr Right kNeedless[] = {
    {"DELETE on kalvane.devices", "has_table_privilege('kalvane.devices', 'DELETE')"},
    {"TRUNCATE on kalvane.devices", "has_table_privilege('kalvane.devices', 'TRUNCATE')"},
    {"UPDATE of kalvane.devices.serial", "has_column_privilege('kalvane.devices', 'serial', 'UPDATE')"},
    {"DELETE on kalvane.series", "has_table_privilege('kalvane.series', 'DELETE')"},
};

std::string RightsQuery() {
    std::string query = "SELECT ";
    for (const Right& right : kNeeded) query += std::string(right.test) + ", ";
    for (const Right& right : kNeedless) query += std::string(right.test) + ", ";
    query.resize(query.size() - 2);
    return query;
}

}  // namespace

DbError ApplySchema(Session& session) {
    return session.RunScript(kSchemaSql);
}

SchemaCheck CheckSchema(Session& session) {
    SchemaCheck check;
    Rows version = session.Run("SELECT max(version) FROM kalvane.schema_version");
    if ((check.error = version.error)) {
        if (check.error.kind == DbError::Kind::Schema)
            check.error.text += " (apply install/postgresql/kalvane.sql: kalvane-station db init)";
        return check;
    }
    if (!version.rows.empty() && version.rows[0][0]) check.version = std::stoi(*version.rows[0][0]);
    if (check.version != kSchemaVersion) {
        check.error = {DbError::Kind::Schema,
                       "the schema kalvane is version " + std::to_string(check.version) +
                           ", this program needs " + std::to_string(kSchemaVersion),
                       ""};
        return check;
    }
    Rows rights = session.Run(RightsQuery().c_str());
    if ((check.error = rights.error)) return check;
    const std::vector<Field>& found = rights.rows.at(0);
    std::size_t column = 0;
    for (const Right& right : kNeeded) {
        if (found.at(column++) != Field("t")) check.missing.emplace_back(right.name);
    }
    for (const Right& right : kNeedless) {
        if (found.at(column++) == Field("t")) check.needless.emplace_back(right.name);
    }
    return check;
}

}  // namespace kalvane::factory
