// libpq bound by name at run time: a library that is missing, or that is
// not libpq, is refused with its name and nothing stays bound; the system's
// libpq binds, and one built with TLS says so.
#include "factory/libpq_binding.h"

#include <gtest/gtest.h>

#include <string>

#include "factory/session.h"

namespace kalvane::factory {

namespace {

// Runs first: every refusal before the binding that succeeds, which stays.
TEST(LibpqBindingTest, AMissingOrForeignLibraryIsRefusedByNameThenLibpqBinds) {
    const std::string missing = BindLibpqFrom("libkalvane-absent-pq.so.5");
    EXPECT_NE(missing.find("libkalvane-absent-pq.so.5"), std::string::npos) << missing;
    EXPECT_NE(missing.find("cannot be loaded"), std::string::npos) << missing;
    EXPECT_EQ(PQconnectdbParams, nullptr);

    // A real library under another name, which exports none of libpq.
    const std::string foreign = BindLibpqFrom("libz.so.1");
    EXPECT_NE(foreign.find("libz.so.1 lacks PQcmdTuples"), std::string::npos) << foreign;
    EXPECT_EQ(PQcmdTuples, nullptr);
    EXPECT_EQ(PQconnectdbParams, nullptr);

    EXPECT_EQ(BindLibpq(), "");
    EXPECT_NE(PQconnectdbParams, nullptr);
    EXPECT_NE(PQstatus, nullptr);
    // Debian's libpq is built with OpenSSL.
    EXPECT_TRUE(LibpqHasTls());
    // Bound once: a later call keeps the binding.
    EXPECT_EQ(BindLibpqFrom("libkalvane-absent-pq.so.5"), "");
}

// A connection libpq cannot read is refused by libpq's parser, bound on
// first use, with no server anywhere.
TEST(LibpqBindingTest, TheFirstConnectionBindsLibpq) {
    const ParsedConnection parsed = ParseConnection("host=/nowhere dbname=kalvane sslmode=verify-full");
    EXPECT_FALSE(parsed.error) << parsed.error.text;
    EXPECT_EQ(parsed.options.size(), 3u);
}

}  // namespace

}  // namespace kalvane::factory
