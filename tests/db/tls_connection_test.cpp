// A station's connection over TCP with TLS and SCRAM, as the docs
// recommend it: sslmode=verify-full with the factory's CA, the password in
// a pass file. The server (pg_server.sh with KALVANE_TEST_PG_TLS=1) takes
// TLS only, on 127.0.0.1, with a certificate its own CA signed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "factory/session.h"
#include "factory/station_record.h"
#include "tests/db/test_database.h"
#include "tests/support/temp_dir.h"

namespace kalvane::factory {

namespace {

using test_support::TestDatabase;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class TlsConnectionTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_FALSE(Environment("KALVANE_TEST_PG_CA").empty())
            << "needs pg_server.sh with KALVANE_TEST_PG_TLS=1";
        database_.Query(
            "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kalvane_secret') THEN "
            "CREATE ROLE kalvane_secret LOGIN PASSWORD 'right' IN ROLE kalvane_station; END IF; END $$");
        passFile_ = folder_.File("pgpass.conf");
        test_support::WriteFile(passFile_,
                                "127.0.0.1:" + Environment("PGPORT") + ":*:kalvane_secret:right\n");
        std::filesystem::permissions(passFile_, std::filesystem::perms::owner_read);
    }

    // The station's connection over TCP, `tls` its TLS options.
    std::string Connection(const std::string& tls) const {
        return "host=127.0.0.1 port=" + Environment("PGPORT") + " dbname=" + database_.Name() +
               " user=kalvane_secret passfile=" + passFile_ + " " + tls;
    }
    std::string VerifyFull(const char* caVariable) const {
        return Connection("sslmode=verify-full sslrootcert=" + Environment(caVariable));
    }

protected:
    TestDatabase database_;
    test_support::TempDir folder_;
    std::string passFile_;
};

TEST_F(TlsConnectionTest, VerifyFullWithTheFactoryCaReservesAndRecordsOverTls) {
    Session session(VerifyFull("KALVANE_TEST_PG_CA"));
    ASSERT_FALSE(session.OpenError()) << session.OpenError().text;
    const Rows tls = session.Run("SELECT ssl::text, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    ASSERT_FALSE(tls.error) << tls.error.text;
    EXPECT_EQ(tls.rows.at(0).at(0), "true");
    EXPECT_EQ(tls.rows.at(0).at(1).value_or("").rfind("TLSv1.", 0), 0u);
    // The password went by SCRAM: the server keeps nothing else.
    EXPECT_EQ(database_.Query("SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = 'kalvane_secret'"),
              "SCRAM-SHA-256$");

    StationRecord station({VerifyFull("KALVANE_TEST_PG_CA"), "J2", "line-3"}, folder_.File("kalvane.ini"));
    ASSERT_FALSE(station.Open());
    const ReserveOutcome reserved = station.Reserve();
    ASSERT_FALSE(reserved.error) << reserved.error.text;
    EXPECT_EQ(reserved.reserved->serial, "J2000041");
    EXPECT_TRUE(station.RecordProgrammed("J2000041", std::chrono::system_clock::now(), "", "").inDatabase);
    EXPECT_EQ(database_.Query("SELECT state FROM kalvane.devices WHERE serial = 'J2000041'"), "programmed");
}

// Nothing is sent to a server whose certificate another CA signed, nor in
// the clear to this one, nor to a name its certificate does not carry.
TEST_F(TlsConnectionTest, AWrongCaTheClearAndAnotherNameAreRefused) {
    struct Case {
        std::string connection;
        const char* said;
    };
    const Case cases[] = {
        {VerifyFull("KALVANE_TEST_PG_OTHER_CA"), "certificate verify failed"},
        {Connection("sslmode=disable"), "no encryption"},
        {"host=localhost port=" + Environment("PGPORT") + " dbname=" + database_.Name() +
             " user=kalvane_secret passfile=" + passFile_ +
             " sslmode=verify-full sslrootcert=" + Environment("KALVANE_TEST_PG_CA"),
         "does not match host name"},
    };
    for (const Case& c : cases) {
        const Session session(c.connection);
        EXPECT_EQ(session.OpenError().kind, DbError::Kind::Unreachable) << c.said;
        EXPECT_NE(session.OpenError().text.find(c.said), std::string::npos) << session.OpenError().text;
    }
    EXPECT_EQ(database_.Query("SELECT count(*) FROM kalvane.devices"), "0");
}

}  // namespace

}  // namespace kalvane::factory
