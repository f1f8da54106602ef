/*
 * Opens a fresh session for each call and turns database results into report data. The connection
 * is tested before any query, and the first failure, in connecting or in a query, ends the call
 * with its event; nullopt means success. One function adds to figures the caller already holds,
 * the other builds a new JSON object.
 */
#include "station/report_database.h"

#include "factory/line_reading.h"
#include "factory/record_spool.h"
#include "platform/code_page.h"
#include "station/db_error_event.h"
#include "station/report_output.h"

namespace kalvane {

std::optional<StationEvent> AddDatabaseFigures(const DatabaseSettings& database, const std::string& spoolPath,
                                               const std::vector<LoggedChipId>& logged,
                                               LineFigures& figures) {
    factory::Session session(database.connection);
    if (session.OpenError()) return DbErrorEvent(session.OpenError());
    if (const factory::DbError error = factory::AddLineFigures(session, database.series, logged, figures))
        return DbErrorEvent(error);
    // Reached only after the database has answered, so on an error `waitingInSpool` keeps the
    // value the caller gave it.
    const factory::SpoolRecords spool = factory::ReadSpool(spoolPath);
    figures.waitingInSpool = static_cast<std::int64_t>(spool.records.size());
    return std::nullopt;
}

std::optional<StationEvent> ReadDatabaseRows(const DatabaseSettings& database,
                                             const std::vector<std::string>& serials,
                                             nlohmann::ordered_json& rows) {
    factory::Session session(database.connection);
    if (session.OpenError()) return DbErrorEvent(session.OpenError());
    const factory::DeviceRows found = factory::ReadDevices(session, serials);
    if (found.error) return DbErrorEvent(found.error);
    // Replaced only after a successful read: an error leaves the caller's `rows` as it was, and no
    // match gives {} rather than null.
    rows = nlohmann::ordered_json::object();
    for (const factory::DeviceRow& row : found.rows) {
        nlohmann::ordered_json fields{{"state", row.state},
                                      {"series", platform::Cp1250ToUtf8(row.series)},
                                      {"station", platform::Cp1250ToUtf8(row.station)},
                                      {"reserved_at", ShownTime(row.reservedAt)},
                                      {"reserved_at_epoch", row.reservedAt}};
        // A board not yet programmed keeps this key with null, so every row has the same fields.
        fields["programmed_at"] =
            row.programmedAt ? nlohmann::ordered_json(ShownTime(*row.programmedAt)) : nullptr;
        fields["programmed_at_epoch"] =
            row.programmedAt ? nlohmann::ordered_json(*row.programmedAt) : nullptr;
        fields["chip_id"] =
            row.chipId.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(row.chipId);
        fields["location"] =
            row.location.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(row.location);
        // A serial returned twice would keep only its later row.
        rows[platform::Cp1250ToUtf8(row.serial)] = fields;
    }
    return std::nullopt;
}

}  // namespace kalvane
