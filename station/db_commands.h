// kalvane-station's commands for the factory database ([Database] in the
// settings file):
//
//   kalvane-station db init  [-I FILE] [--connection TEXT] [--json]
//   kalvane-station db check [-I FILE] [--connection TEXT] [--json]
//
// `init` applies the schema (install/postgresql/kalvane.sql, built into the
// program) and, given a settings file, makes its series when missing,
// starting at the file's counter. `check` checks the connection, the
// schema's version, the login's rights and, given a settings file, its
// series and a spool of records still waiting. --connection stands for the
// settings' Connection (a DBA's login for `init`); it is refused, like the
// setting, when it holds a password. One of -I and --connection is needed.
// Exit codes (exit_codes.h): 0 done, 1 usage, 2 settings missing or
// refused, 9 the database cannot be reached or refused the work, 10 the
// schema, a right or the series is missing. Builds without the database
// layer (Windows) refuse both with exit 2.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kalvane {

// Runs `db` with `arguments` (those after "db"); writes its event lines to
// `out` and `err` and gives the exit code.
int RunDbCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace kalvane
