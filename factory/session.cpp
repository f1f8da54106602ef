#include "factory/session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "factory/connection_fault.h"
#include "factory/libpq_binding.h"
#include "platform/socket_wait.h"
#include "rules/tls_request.h"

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
    // A statement that the statement or lock timeout cancelled (57014,
    // 55P03) is the server not getting it done in time, as when it is gone.
    if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0 || state == "57014" || state == "55P03")
        return DbError::Kind::Unreachable;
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

// The deleters call libpq's entry points as they are when they run: a
// handle may be made before libpq is bound.
void ClearResult(PGresult* result) {
    PQclear(result);
}
void FinishConnection(PGconn* connection) {
    PQfinish(connection);
}
void FreeOptions(PQconninfoOption* options) {
    PQconninfoFree(options);
}
using OptionsHandle = std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)>;

using ResultHandle = std::unique_ptr<PGresult, void (*)(PGresult*)>;

bool Succeeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

// The server's notices (NOTICE, WARNING) about the layer's own statements
// tell an operator nothing; libpq's default prints them to stderr.
void DropNotice(void*, const char*) {}

// The options libpq knows.
std::vector<std::string> Keywords() {
    std::vector<std::string> keywords;
    const OptionsHandle defaults(PQconndefaults(), FreeOptions);
    for (const PQconninfoOption* option = defaults.get(); option && option->keyword; ++option)
        keywords.emplace_back(option->keyword);
    return keywords;
}

struct DefaultOption {
    const char* keyword;
    const char* value;
};

// What a session adds to the connection's options unless it sets them.
constexpr DefaultOption kDefaults[] = {
    {"application_name", "kalvane"},
    {"connect_timeout", "5"},
    // A peer gone without a word (a host switched off, a cable pulled) is
    // found within about half a minute, idle or not.
    {"keepalives", "1"},
    {"keepalives_idle", "15"},
    {"keepalives_interval", "5"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "20000"},
};

}  // namespace

ParsedConnection ParseConnection(const std::string& connection) {
    ParsedConnection parsed;
    // libpq is loaded here, by the first connection a line makes: a line
    // without [Database] never loads it.
    if (const std::string unbound = BindLibpq(); !unbound.empty()) {
        parsed.error = {DbError::Kind::Unreachable, unbound, ""};
        return parsed;
    }
    char* message = nullptr;
    const OptionsHandle options(PQconninfoParse(connection.c_str(), &message), FreeOptions);
    if (!options) {
        // libpq's message quotes the setting, a password and all: it is
        // never shown.
        PQfreemem(message);
        parsed.error = {DbError::Kind::Refused,
                        "[Database] Connection cannot be read: " + ConnectionFault(connection, Keywords()) +
                            " (the setting is not shown: it may hold a secret)",
                        ""};
        return parsed;
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (option->val) parsed.options.push_back({option->keyword, option->val});
    }
    if (const std::optional<std::string> refusal = ConnectionRefusal(parsed.options)) {
        parsed.error = {DbError::Kind::Refused, *refusal, ""};
    } else if (const std::optional<std::string> clear =
                   TlsRefusal(parsed.options, std::getenv("PGSSLMODE"), LibpqHasTls(), kLibpqFileName)) {
        parsed.error = {DbError::Kind::Refused, *clear, ""};
    }
    return parsed;
}

Session::Session(const std::string& connection) : connection_(nullptr, FinishConnection) {
    ParsedConnection parsed = ParseConnection(connection);
    if (parsed.error) {
        openError_ = parsed.error;
        return;
    }
    std::vector<ConnectionOption> options;
    for (const ConnectionOption& option : parsed.options) {
        if (option.keyword != "client_encoding") options.push_back(option);
    }
    options.push_back({"client_encoding", "WIN1250"});
    for (const DefaultOption& fallback : kDefaults) {
        const auto set = [&](const ConnectionOption& option) { return option.keyword == fallback.keyword; };
        if (std::none_of(parsed.options.begin(), parsed.options.end(), set))
            options.push_back({fallback.keyword, fallback.value});
    }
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
    if (DbError timed = SetStatementTimeout()) {
        openError_ = timed;
        connection_.reset();
    }
}

Session::~Session() = default;

DbError Session::SetStatementTimeout() {
    Rows found = Run("SELECT setting::bigint FROM pg_catalog.pg_settings WHERE name = 'statement_timeout'");
    if (found.error) return found.error;
    std::chrono::milliseconds timeout(found.rows.empty() ? 0 : std::stoll(found.rows[0][0].value_or("0")));
    if (timeout.count() == 0) {
        timeout = kStatementTimeout;
        const std::string set = "SET statement_timeout = " + std::to_string(timeout.count());
        if (DbError error = RunScript(set.c_str())) return error;
    }
    answerWait_ = timeout + kAnswerMargin;
    return DbError();
}

bool Session::Broken() const {
    return givenUp_ || (connection_ && PQstatus(connection_.get()) == CONNECTION_BAD);
}

ResultHandle Session::Answer(bool sent, DbError& error) {
    PGconn* connection = connection_.get();
    if (!sent) {
        error = ErrorOf(connection, nullptr);
        return ResultHandle(nullptr, ClearResult);
    }
    // As PQexec: the first result that failed, else the last one. Each
    // result is waited for in time, a script's later statements' included.
    ResultHandle kept(nullptr, ClearResult);
    bool keptFailed = false;
    for (;;) {
        while (PQisBusy(connection)) {
            const platform::Status wait = platform::WaitToRead(PQsocket(connection), answerWait_);
            if (!wait.Ok()) {
                // No answer in time, or the wait itself failed: whatever
                // the server does with the statement, this connection is
                // given up.
                error = {DbError::Kind::Unreachable,
                         wait.IsBusy()
                             ? "the server gave no answer within " +
                                   std::to_string(answerWait_.count() / 1000) + " s; connection closed"
                             : "waiting for the server failed: " + wait.SystemText(),
                         ""};
                connection_.reset();
                givenUp_ = true;
                openError_ = error;
                return ResultHandle(nullptr, ClearResult);
            }
            if (!PQconsumeInput(connection)) break;  // broken: PQgetResult tells how
        }
        ResultHandle result(PQgetResult(connection), ClearResult);
        if (!result) break;
        if (keptFailed) continue;
        keptFailed = !Succeeded(result.get());
        kept = std::move(result);
    }
    if (!kept || keptFailed) {
        error = ErrorOf(connection, kept.get());
        return ResultHandle(nullptr, ClearResult);
    }
    return kept;
}

Rows Session::Run(const char* statement, std::initializer_list<Field> params) {
    Rows rows;
    if (!connection_) {
        rows.error = openError_;
        return rows;
    }
    std::vector<const char*> values;
    for (const Field& param : params) values.push_back(param ? param->c_str() : nullptr);
    const bool sent = PQsendQueryParams(connection_.get(), statement, static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0) == 1;
    const ResultHandle result = Answer(sent, rows.error);
    if (!result) return rows;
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
    DbError error;
    Answer(PQsendQuery(connection_.get(), statements) == 1, error);
    return error;
}

}  // namespace kalvane::factory
