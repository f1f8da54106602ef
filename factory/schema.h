// The schema of the factory record: applying install/postgresql/kalvane.sql
// (built into the program, so that what it applies is what it was built
// for) and checking a login against it.
#pragma once

#include <string>
#include <vector>

#include "factory/session.h"

namespace kalvane::factory {

// The schema version this program reads and writes.
inline constexpr int kSchemaVersion = 1;

// The text of install/postgresql/kalvane.sql.
extern const char* const kSchemaSql;

// Applies the schema in one transaction: creates what is missing and sets
// the station role's rights anew. Needs a login that may create schemas
// and roles; Rights otherwise.
DbError ApplySchema(Session& session);

struct SchemaCheck {
    int version = 0;                    // the schema's version; 0 when unknown
    std::vector<std::string> missing;   // rights a station needs that the login lacks
    std::vector<std::string> needless;  // rights a station must not have that the login has
    DbError error;                      // Schema when the schema is missing
};

// Reads the schema's version and which of the station's rights the login
// has, and which rights it has beyond them (DELETE, TRUNCATE, changing a
// serial). Never changes anything.
SchemaCheck CheckSchema(Session& session);

}  // namespace kalvane::factory
