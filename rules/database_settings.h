// The [Database] section of the settings file: where a line that shares one
// series with other stations keeps its counter and its production record.
// Without the section the settings file keeps the counter and the log file
// the record, as always. Texts are code page 1250 bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {
class ProfileReader;
}  // namespace platform

namespace kalvane {

namespace settings {

inline constexpr char kDatabaseSection[] = "Database";
inline constexpr char kConnectionKey[] = "Connection";  // a libpq connection string or URI
inline constexpr char kSeriesKey[] = "Series";          // default: the prefix
inline constexpr char kStationKey[] = "Station";        // default: the host name

}  // namespace settings

struct DatabaseSettings {
    std::string connection;
    std::string series;
    std::string station;
};

// What the settings file says about the database.
struct DatabaseSection {
    bool present = false;                      // any of the section's keys is there
    std::optional<DatabaseSettings> settings;  // set when present and sound
    std::string error;                         // why a present section is refused; empty otherwise
};

// Reads [Database] from `reader`. Series defaults to `prefix`, Station to
// `hostName`. A section with a key but no Connection, an empty Connection,
// Series or Station, or a control character in Series or Station is
// refused, so that a typing slip never sends a line back to a counter of
// its own. Whether Connection holds a secret is ConnectionRefusal's, once
// libpq has split it.
DatabaseSection ReadDatabaseSection(const platform::ProfileReader& reader, const std::string& prefix,
                                    const std::string& hostName);

// The spool beside the settings file `settingsPath`, where the records
// that the database did not take wait: its name and ".spool".
std::string SpoolPathOf(const std::string& settingsPath);

// One keyword of a connection string and its value, as libpq's own parser
// (PQconninfoParse) gives them, URIs included.
struct ConnectionOption {
    std::string keyword;
    std::string value;
};

// Why a connection is refused: a secret in it (a password, "password" or
// "user:password@" or "?password=", or the password of a client key,
// "sslpassword"), which must never sit in the settings file, or a dbname
// that is itself a connection string (a "=" in it, or a postgresql:// URI):
// the session never expands it, so it would be a database's name, quoted
// whole, a password and all, in the server's "does not exist". Nullopt for
// a connection without either; TLS settings and everything else pass.
std::optional<std::string> ConnectionRefusal(const std::vector<ConnectionOption>& options);

}  // namespace kalvane
