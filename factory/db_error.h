// The one error shape of the factory database layer. Every operation of the
// layer returns its failure in a DbError (none throws); the text is the
// server's or libpq's own message, so that the operator and the IT see what
// the server said.
#pragma once

#include <string>

namespace kalvane::factory {

struct DbError {
    enum class Kind {
        None,         // no failure
        Refused,      // the connection setting itself is refused (a password in it, unreadable)
        Unreachable,  // no connection, it broke during the call (server down, login refused), no
                      // answer in time, or a statement or lock timeout cancelled the statement
        Schema,       // the schema kalvane, a table of it or the series is missing, or another version
        Rights,       // the login lacks a right that the operation needs
        Rejected,     // the server refused the statement (a constraint, the record's rules)
        Spool,        // the local spool of pending records cannot be read, holds a torn line, or
                      // holds a record that the database contradicts
    };
    Kind kind = Kind::None;
    std::string text;      // code page 1250 (the connection's client encoding); empty when None
    std::string sqlState;  // the server's SQLSTATE, when it gave one

    explicit operator bool() const { return kind != Kind::None; }
};

// The kind's name for event lines and messages: "none", "refused",
// "unreachable", "schema", "rights", "rejected", "spool".
const char* KindName(DbError::Kind kind);

}  // namespace kalvane::factory
