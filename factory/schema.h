// The schema of the factory record: applying install/postgresql/kalvane.sql
// (built into the program, so that what it applies is what it was built
// for) and checking a login against it.
#pragma once

#include <string>
#include <vector>

#include "factory/session.h"

namespace kalvane::factory {

// The schema version this program reads and writes.
inline constexpr int kSchemaVersion = 3;

// The text of install/postgresql/kalvane.sql.
extern const char* const kSchemaSql;

// Applies the schema in one transaction: creates what is missing, upgrades
// a version-1 or version-2 schema in place (its rows kept), and sets the functions and
// the station role's rights anew. Nothing is applied when it fails: Rights
// without a login that may create schemas and roles; Rejected when two
// series share a prefix (the text names them) or the schema is newer.
DbError ApplySchema(Session& session);

// The schema's version on `session`: None when it is this program's,
// Schema when it is another (or the schema is missing), or why it could
// not be read. One small statement, for every session's start.
DbError CheckSchemaVersion(Session& session);

// Series whose serials a prefix forms: those of one prefix, and those whose
// prefix is it followed by digits ("J2" and "J20"), under the shorter one (a
// database of version 1 may hold them; the version-2 schema refuses them).
struct PrefixClash {
    std::string prefix;
    std::vector<std::string> series;
};

struct SchemaCheck {
    int version = 0;                    // the schema's version; 0 when unknown
    std::vector<PrefixClash> clashes;   // read whatever the version
    std::vector<std::string> missing;   // rights a station needs that the login lacks
    std::vector<std::string> needless;  // rights a station must not have that the login has
    std::vector<std::string> absent;    // the views and the reader role this version has, when missing
    DbError error;                      // Schema when the schema is missing or another version
};

// Reads the schema's version, the prefixes that more than one series
// share, which of this version's views and reader role are missing (read
// whatever the version, so that an older schema names what it lacks), which of the station's rights the login
// has, and which rights it has beyond them (writing the tables other than through the functions, DELETE,
// TRUNCATE). Never changes anything.
SchemaCheck CheckSchema(Session& session);

}  // namespace kalvane::factory
