// One connection to the factory database over libpq, and the statements run
// on it. Statements are fixed texts with numbered parameters ($1, $2, ...):
// no value from outside ever becomes part of a statement's text.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "factory/db_error.h"
#include "rules/database_settings.h"

struct pg_conn;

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
// and nothing else, or why it is refused: unreadable (libpq's message), or
// holding a secret (ConnectionRefusal).
struct ParsedConnection {
    std::vector<ConnectionOption> options;
    DbError error;
};
ParsedConnection ParseConnection(const std::string& connection);

class Session {
public:
    // Connects with the options of `connection` (ParseConnection) as given,
    // TLS settings included, adding client_encoding=WIN1250 (every text of
    // this system is code page 1250, so the server converts for it),
    // application_name=kalvane unless set, and connect_timeout=5 unless
    // set, so that a click never waits long for an absent server.
    // OpenError() tells Refused or Unreachable apart from success.
    explicit Session(const std::string& connection);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const DbError& OpenError() const { return openError_; }
    // True when the connection was made but has broken since (the server
    // went away): a new Session is needed.
    bool Broken() const;

    // Runs one statement with `params` as $1, $2, ... (texts, NULL for
    // nullopt). Unreachable when the connection is gone or breaks; Schema
    // for an undefined schema, table or function; Rights for a permission
    // the login lacks; Rejected for every other refusal.
    Rows Run(const char* statement, std::initializer_list<Field> params = {});

    // Runs fixed statements without parameters, several separated by ";"
    // (transaction control, the schema file). Never for a text that holds
    // a value from outside.
    DbError RunScript(const char* statements);

private:
    std::unique_ptr<pg_conn, void (*)(pg_conn*)> connection_;
    DbError openError_;
};

}  // namespace kalvane::factory
