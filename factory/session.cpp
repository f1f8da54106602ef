#include "factory/session.h"

#include <libpq-fe.h>

#include <cstring>

namespace kalvane::factory {

const char* KindName(DbError::Kind kind) {
    switch (kind) {
        case DbError::Kind::None:
            return "none";
        case DbError::Kind::Refused:
            return "refused";
        case DbError::Kind::Unreachable:
            return "unreachable";
        case DbError::Kind::Schema:
            return "schema";
        case DbError::Kind::Rights:
            return "rights";
        case DbError::Kind::Rejected:
            return "rejected";
        case DbError::Kind::Spool:
            return "spool";
    }
    return "rejected";
}

namespace {

// libpq's messages end in a line break; the boxes add their own.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

DbError::Kind KindOfState(const std::string& state) {
    if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) return DbError::Kind::Unreachable;
    if (state == "3F000" || state == "42P01" || state == "42883" || state == "42703")
        return DbError::Kind::Schema;
    if (state == "42501") return DbError::Kind::Rights;
    return DbError::Kind::Rejected;
}

DbError ErrorOf(PGconn* connection, const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    DbError error;
    error.sqlState = state ? state : "";
    // A statement on a connection that broke has no SQLSTATE of the server.
    error.kind = (PQstatus(connection) == CONNECTION_BAD || error.sqlState.empty())
                     ? DbError::Kind::Unreachable
                     : KindOfState(error.sqlState);
    const char* message = result ? PQresultErrorMessage(result) : "";
    error.text = Trimmed(message && *message ? message : PQerrorMessage(connection));
    return error;
}

using ResultHandle = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// The server's notices (NOTICE, WARNING) about the layer's own statements
// tell an operator nothing; libpq's default prints them to stderr.
void DropNotice(void*, const char*) {}

}  // namespace

ParsedConnection ParseConnection(const std::string& connection) {
    ParsedConnection parsed;
    char* message = nullptr;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
        PQconninfoParse(connection.c_str(), &message), PQconninfoFree);
    if (!options) {
        parsed.error = {
            DbError::Kind::Refused,
            "[Database] Connection cannot be read: " + Trimmed(message ? message : "out of memory"), ""};
        PQfreemem(message);
        return parsed;
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (option->val) parsed.options.push_back({option->keyword, option->val});
    }
    if (const std::optional<std::string> refusal = ConnectionRefusal(parsed.options))
        parsed.error = {DbError::Kind::Refused, *refusal, ""};
    return parsed;
}

Session::Session(const std::string& connection) : connection_(nullptr, PQfinish) {
    ParsedConnection parsed = ParseConnection(connection);
    if (parsed.error) {
        openError_ = parsed.error;
        return;
    }
    std::vector<ConnectionOption> options;
    bool named = false;
    bool timed = false;
    for (ConnectionOption& option : parsed.options) {
        if (option.keyword == "client_encoding") continue;
        named = named || option.keyword == "application_name";
        timed = timed || option.keyword == "connect_timeout";
        options.push_back(std::move(option));
    }
    options.push_back({"client_encoding", "WIN1250"});
    if (!named) options.push_back({"application_name", "kalvane"});
    if (!timed) options.push_back({"connect_timeout", "5"});
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const ConnectionOption& option : options) {
        keywords.push_back(option.keyword.c_str());
        values.push_back(option.value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: a dbname is a name, never a second connection string.
    connection_.reset(PQconnectdbParams(keywords.data(), values.data(), 0));
    if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
        openError_ = {DbError::Kind::Unreachable,
                      connection_ ? Trimmed(PQerrorMessage(connection_.get())) : "out of memory", ""};
        connection_.reset();
        return;
    }
    PQsetNoticeProcessor(connection_.get(), DropNotice, nullptr);
}

Session::~Session() = default;

bool Session::Broken() const {
    return connection_ && PQstatus(connection_.get()) == CONNECTION_BAD;
}

Rows Session::Run(const char* statement, std::initializer_list<Field> params) {
    Rows rows;
    if (!connection_) {
        rows.error = openError_;
        return rows;
    }
    std::vector<const char*> values;
    for (const Field& param : params) values.push_back(param ? param->c_str() : nullptr);
    const ResultHandle result(PQexecParams(connection_.get(), statement, static_cast<int>(values.size()),
                                           nullptr, values.data(), nullptr, nullptr, 0),
                              PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        rows.error = ErrorOf(connection_.get(), result.get());
        return rows;
    }
    const int count = PQntuples(result.get());
    const int fields = PQnfields(result.get());
    for (int row = 0; row < count; ++row) {
        std::vector<Field>& values = rows.rows.emplace_back();
        for (int field = 0; field < fields; ++field) {
            if (PQgetisnull(result.get(), row, field)) {
                values.emplace_back();
            } else {
                values.emplace_back(
                    std::string(PQgetvalue(result.get(), row, field), PQgetlength(result.get(), row, field)));
            }
        }
    }
    const char* changed = PQcmdTuples(result.get());
    rows.changed = changed && *changed ? std::strtol(changed, nullptr, 10) : 0;
    return rows;
}

DbError Session::RunScript(const char* statements) {
    if (!connection_) return openError_;
    const ResultHandle result(PQexec(connection_.get(), statements), PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        return ErrorOf(connection_.get(), result.get());
    return DbError();
}

}  // namespace kalvane::factory
