// Whether a connection to the factory database asks for TLS, so that a
// libpq built without TLS never connects in the clear in its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rules/database_settings.h"

namespace kalvane {

// The TLS a connection asks for, in its own words ("sslmode=verify-full",
// "sslrootcert"), or nullopt when it asks for none. The sslmode decides
// where one is given: the connection's own, else `environmentSslMode`
// (PGSSLMODE, as libpq takes it; nullptr when unset): prefer, require,
// verify-ca and verify-full ask for TLS, disable and allow do not. Without
// an sslmode, requiressl=1 or a TLS file (sslrootcert, sslcert, sslkey,
// sslcrl, sslcrldir) asks for it.
std::optional<std::string> TlsAskedFor(const std::vector<ConnectionOption>& options,
                                       const char* environmentSslMode);

// Why a connection is refused by a libpq without TLS (`libpqHasTls`
// false, `libraryName` its file): it asks for TLS (TlsAskedFor). Nullopt
// otherwise.
std::optional<std::string> TlsRefusal(const std::vector<ConnectionOption>& options,
                                      const char* environmentSslMode, bool libpqHasTls,
                                      const std::string& libraryName);

}  // namespace kalvane
