// One connection to the factory database over libpq, and the statements run
// on it. Statements are fixed texts with numbered parameters ($1, $2, ...):
// no value from outside ever becomes part of a statement's text.
#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "factory/db_error.h"
#include "rules/database_settings.h"

struct pg_conn;
struct pg_result;

namespace kalvane::factory {

// A statement's parameter or a result's field: a text, or SQL NULL.
using Field = std::optional<std::string>;

// What a statement gave: its rows (fields copied out, texts as the server
// sends them), the count of rows it changed, or its failure.
struct Rows {
    DbError error;
    std::vector<std::vector<Field>> rows;
    long changed = 0;  // INSERT, UPDATE: rows changed
};

// The connection setting split by libpq's own parser (PQconninfoParse:
// keyword=value strings and postgresql:// URIs alike), the options it sets
// and nothing else, or why it is refused: unreadable (ConnectionFault: the
// fault and its position, never the setting's text, which libpq's own
// message quotes), or holding a secret (ConnectionRefusal).
struct ParsedConnection {
    std::vector<ConnectionOption> options;
    DbError error;
};
ParsedConnection ParseConnection(const std::string& connection);

// The statement timeout a session sets when the server has none.
inline constexpr std::chrono::milliseconds kStatementTimeout{10000};
// How much longer than the statement timeout a session waits for an answer
// before it gives the connection up: the server cancels a statement that
// runs too long itself, but one that stops answering (a backend stopped, a
// host gone without a word) cancels nothing.
inline constexpr std::chrono::milliseconds kAnswerMargin{5000};

class Session {
public:
    // Connects with the options of `connection` (ParseConnection) as given,
    // TLS settings included, adding client_encoding=WIN1250 (every text of
    // this system is code page 1250, so the server converts for it),
    // application_name=kalvane, connect_timeout=5 and TCP keepalives
    // (keepalives=1, keepalives_idle=15, keepalives_interval=5,
    // keepalives_count=3, tcp_user_timeout=20000), each unless the
    // connection sets it, so that a click never waits long for an absent
    // server. Then reads the statement timeout the login has (the
    // connection's options, the server's, the role's) and sets
    // kStatementTimeout when it is none. OpenError() tells Refused or
    // Unreachable apart from success.
    explicit Session(const std::string& connection);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Why the connection could not be made; once it was given up for an
    // answer that never came (Broken()), why.
    const DbError& OpenError() const { return openError_; }
    // True when the connection was made but has broken since (the server
    // went away, or did not answer in time): a new Session is needed.
    bool Broken() const;

    // Runs one statement with `params` as $1, $2, ... (texts, NULL for
    // nullopt), waiting at most the statement timeout and kAnswerMargin for
    // the answer; without one the connection is given up (Broken()).
    // Unreachable when the connection is gone, breaks or gives no answer in
    // time, and for a statement cancelled by a timeout; Schema for an
    // undefined schema, table or function; Rights for a permission the
    // login lacks; Rejected for every other refusal.
    Rows Run(const char* statement, std::initializer_list<Field> params = {});

    // Runs fixed statements without parameters, several separated by ";"
    // (transaction control, the schema file), as Run waits. Never for a
    // text that holds a value from outside.
    DbError RunScript(const char* statements);

private:
    // The result of the statements just sent: the first failed one, else
    // the last; on a failure to send, a broken connection or no answer in
    // time, nullptr with the failure in `error`.
    std::unique_ptr<pg_result, void (*)(pg_result*)> Answer(bool sent, DbError& error);
    // Sets the statement timeout when the login has none, and the wait.
    DbError SetStatementTimeout();

    std::unique_ptr<pg_conn, void (*)(pg_conn*)> connection_;
    DbError openError_;
    bool givenUp_ = false;  // no answer came in time: the connection is closed
    std::chrono::milliseconds answerWait_ = kStatementTimeout + kAnswerMargin;
};

}  // namespace kalvane::factory
