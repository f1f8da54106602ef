// Whether a connection asks for TLS, and its refusal by a libpq built
// without TLS.
#include "rules/tls_request.h"

#include <gtest/gtest.h>

namespace kalvane {

namespace {

TEST(TlsRequestTest, WhatAsksForTls) {
    struct Case {
        std::vector<ConnectionOption> options;
        const char* environment;  // PGSSLMODE
        std::optional<std::string> asked;
    };
    const Case cases[] = {
        {{{"host", "db"}}, nullptr, std::nullopt},
        {{{"host", "db"}, {"sslmode", "verify-full"}}, nullptr, "sslmode=verify-full"},
        {{{"sslmode", "verify-ca"}}, nullptr, "sslmode=verify-ca"},
        {{{"sslmode", "require"}}, nullptr, "sslmode=require"},
        // prefer falls back to the clear without a word: it asks for TLS too.
        {{{"sslmode", "prefer"}}, nullptr, "sslmode=prefer"},
        {{{"sslmode", "disable"}, {"sslrootcert", "/etc/ca.crt"}}, nullptr, std::nullopt},
        {{{"sslmode", "allow"}}, "verify-full", std::nullopt},
        // The connection's own sslmode decides before the environment's.
        {{{"sslmode", "require"}}, "disable", "sslmode=require"},
        {{{"host", "db"}}, "verify-full", "PGSSLMODE=verify-full"},
        {{{"host", "db"}}, "disable", std::nullopt},
        {{{"host", "db"}}, "", std::nullopt},
        {{{"requiressl", "1"}}, nullptr, "requiressl=1"},
        {{{"requiressl", "0"}}, nullptr, std::nullopt},
        {{{"sslrootcert", "/etc/ca.crt"}}, nullptr, "sslrootcert"},
        {{{"sslcert", "c.crt"}, {"sslkey", "c.key"}}, nullptr, "sslcert"},
        {{{"sslcrldir", "/etc/crl"}}, nullptr, "sslcrldir"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> asked = TlsAskedFor(c.options, c.environment);
        EXPECT_EQ(asked, c.asked) << c.options.front().keyword << "=" << c.options.front().value;
        // With TLS in libpq nothing is refused; without it, what asks is.
        EXPECT_FALSE(TlsRefusal(c.options, c.environment, true, "libpq.dll"));
        const std::optional<std::string> refusal = TlsRefusal(c.options, c.environment, false, "libpq.dll");
        ASSERT_EQ(refusal.has_value(), c.asked.has_value());
        if (refusal) {
            EXPECT_NE(refusal->find("libpq.dll"), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find(*c.asked), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find("without TLS"), std::string::npos) << *refusal;
        }
    }
}

}  // namespace

}  // namespace kalvane
