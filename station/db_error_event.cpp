/*
 * Turns a database error into an event: NoticeOf picks the notice by the error's kind, and
 * DbErrorEvent adds the text in UTF-8 with the kind and SQL state as fields.
 */
#include "station/db_error_event.h"

#include "platform/code_page.h"
#include "station/station_notices.h"

namespace kalvane {

namespace {

using Json = nlohmann::ordered_json;

StationNotice NoticeOf(factory::DbError::Kind kind) {
    using Kind = factory::DbError::Kind;
    // There is no default case, so that a compiler can warn when a new kind is not handled. None
    // shares the notice of a rejected statement, so callers test for an error first.
    switch (kind) {
        case Kind::Refused:
            return StationNotice::DbConnectionRefused;
        case Kind::Unreachable:
            return StationNotice::DbUnreachable;
        case Kind::Schema:
            return StationNotice::DbSchema;
        case Kind::Rights:
            return StationNotice::DbRights;
        case Kind::None:
        case Kind::Rejected:
        case Kind::Spool:
            return StationNotice::DbRejected;
    }
    return StationNotice::DbRejected;
}

}  // namespace

StationEvent DbErrorEvent(const factory::DbError& error) {
    return EventOf(NoticeOf(error.kind), platform::Cp1250ToUtf8(error.text),
                   Json{{"kind", factory::KindName(error.kind)}, {"sqlstate", error.sqlState}});
}

}  // namespace kalvane
