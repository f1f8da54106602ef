#include "station/db_error_event.h"

#include "platform/code_page.h"
#include "station/exit_codes.h"

namespace kalvane {

using Json = nlohmann::ordered_json;

StationEvent DbErrorEvent(const factory::DbError& error) {
    using Kind = factory::DbError::Kind;
    const int exitCode = error.kind == Kind::Refused                                ? kExitSetup
                         : error.kind == Kind::Schema || error.kind == Kind::Rights ? kExitSchema
                                                                                    : kExitDatabase;
    const char* code = error.kind == Kind::Refused       ? "E_DB_CONNECTION_REFUSED"
                       : error.kind == Kind::Unreachable ? "E_DB_UNREACHABLE"
                       : error.kind == Kind::Schema      ? "E_DB_SCHEMA"
                       : error.kind == Kind::Rights      ? "E_DB_RIGHTS"
                                                         : "E_DB_REJECTED";
    return {code, exitCode, platform::Cp1250ToUtf8(error.text),
            Json{{"kind", factory::KindName(error.kind)}, {"sqlstate", error.sqlState}}};
}

}  // namespace kalvane
