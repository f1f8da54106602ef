/*
 * Sorts the [Database] keys into three outcomes: no section, a refused one with an error text, or
 * usable settings. The caller hands the accepted connection string to libpq's parser and passes
 * the resulting options to ConnectionRefusal, so the secret check comes after the section check.
 * No function here keeps state or opens a connection.
 */
#include "rules/database_settings.h"

#include "platform/profile.h"
#include "rules/serial_number.h"

namespace kalvane {

namespace {

// No value read from a file can hold a line break: the default that tells
// an absent key from an empty one.
constexpr char kAbsent[] = "\n";

}  // namespace

DatabaseSection ReadDatabaseSection(const platform::ProfileReader& reader, const std::string& prefix,
                                    const std::string& hostName) {
    using namespace settings;
    const std::string connection = reader.ReadString(kDatabaseSection, kConnectionKey, kAbsent);
    const std::string series = reader.ReadString(kDatabaseSection, kSeriesKey, kAbsent);
    const std::string station = reader.ReadString(kDatabaseSection, kStationKey, kAbsent);
    DatabaseSection section;
    // A key that is there but empty counts as present, so a lone "Station=" makes a section, which
    // is then refused for its missing Connection.
    section.present = connection != kAbsent || series != kAbsent || station != kAbsent;
    if (!section.present) return section;
    // The defaults replace absent keys only: an empty "Series=" stays empty and is refused below,
    // as is an absent one when the prefix itself is empty.
    DatabaseSettings found{connection, series == kAbsent ? prefix : series,
                           station == kAbsent ? hostName : station};
    if (connection == kAbsent || connection.empty()) {
        section.error = "[Database] has no Connection";
    } else if (found.series.empty() || HasControlCharacter(found.series)) {
        section.error = "[Database] Series is empty or holds a control character";
    } else if (found.station.empty() || HasControlCharacter(found.station)) {
        section.error = "[Database] Station is empty or holds a control character";
    } else {
        section.settings = std::move(found);
    }
    return section;
}

std::optional<std::string> ConnectionRefusal(const std::vector<ConnectionOption>& options) {
    for (const ConnectionOption& option : options) {
        const std::string& value = option.value;
        if (option.keyword == "dbname" &&
            (value.find('=') != std::string::npos || value.rfind("postgresql://", 0) == 0 ||
             value.rfind("postgres://", 0) == 0)) {
            return "[Database] Connection's dbname holds a connection string, which is taken as a database's "
                   "name and would be shown in the server's errors: give its options in Connection itself. "
                   "A password never sits there: give it in ~/.pgpass or the file named by PGPASSFILE, in a "
                   "service file (service=NAME), or log in with a client certificate (sslcert, sslkey).";
        }
        // Names the keyword and never its value; an empty password is no secret and passes.
        if ((option.keyword == "password" || option.keyword == "sslpassword") && !option.value.empty()) {
            return "[Database] Connection holds a password (" + option.keyword +
                   "): a secret never sits in the settings file. Give it in ~/.pgpass or the file "
                   "named by PGPASSFILE, in a service file (service=NAME), or log in with a client "
                   "certificate (sslcert, sslkey).";
        }
    }
    return std::nullopt;
}

std::string SpoolPathOf(const std::string& settingsPath) {
    return settingsPath + ".spool";
}

}  // namespace kalvane
