/*
 * Names the first setting by which a connection asks for TLS, and makes a refusal of it when the
 * client library has none. TlsRefusal relies on TlsAskedFor, which tries the sources in order and
 * stops at the first that decides.
 */
#include "rules/tls_request.h"

#include <algorithm>
#include <array>

namespace kalvane {

namespace {

// The first entry of a repeated keyword wins; the pointer leads into `options`.
const ConnectionOption* Find(const std::vector<ConnectionOption>& options, const std::string& keyword) {
    const auto found = std::find_if(options.begin(), options.end(), [&](const ConnectionOption& option) {
        return option.keyword == keyword;
    });
    return found == options.end() ? nullptr : &*found;
}

// A misspelt or unknown mode counts as asking, so that it ends in a refusal rather than a
// connection in the clear.
bool ModeAsksForTls(const std::string& mode) {
    return mode != "disable" && mode != "allow";
}

}  // namespace

std::optional<std::string> TlsAskedFor(const std::vector<ConnectionOption>& options,
                                       const char* environmentSslMode) {
    if (const ConnectionOption* mode = Find(options, "sslmode")) {
        if (ModeAsksForTls(mode->value)) return "sslmode=" + mode->value;
        // With sslmode=disable and sslrootcert both given the answer is nullopt: neither PGSSLMODE
        // nor the files are looked at.
        return std::nullopt;
    }
    if (environmentSslMode != nullptr && *environmentSslMode != '\0') {
        if (ModeAsksForTls(environmentSslMode)) return "PGSSLMODE=" + std::string(environmentSslMode);
        return std::nullopt;
    }
    if (const ConnectionOption* required = Find(options, "requiressl"); required && required->value == "1")
        return std::string("requiressl=1");
    static const std::array<const char*, 5> kTlsFiles = {"sslrootcert", "sslcert", "sslkey", "sslcrl",
                                                         "sslcrldir"};
    // Only the keyword is returned, so no file path reaches the refusal's text.
    for (const char* keyword : kTlsFiles) {
        if (Find(options, keyword)) return std::string(keyword);
    }
    return std::nullopt;
}

std::optional<std::string> TlsRefusal(const std::vector<ConnectionOption>& options,
                                      const char* environmentSslMode, bool libpqHasTls,
                                      const std::string& libraryName) {
    if (libpqHasTls) return std::nullopt;
    const std::optional<std::string> asked = TlsAskedFor(options, environmentSslMode);
    if (!asked) return std::nullopt;
    return "Connection asks for TLS (" + *asked + "), but the client library " + libraryName +
           " was built without TLS; nothing is sent in the clear in its place. Install a libpq built with "
           "OpenSSL.";
}

}  // namespace kalvane
