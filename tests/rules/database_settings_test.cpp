// The [Database] section: when it applies, its defaults, and the settings
// that are refused rather than taken for a line without a database.
#include "rules/database_settings.h"

#include <gtest/gtest.h>

#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace kalvane {

namespace {

// Reads a section through a real settings file. "J2" and "pc-7" are the fallback series and
// station, which the defaults test expects back when the section names neither.
DatabaseSection SectionOf(const std::string& fileText) {
    test_support::TempDir folder;
    test_support::WriteFile(folder.File("kalvane.ini"), "[Serial]\r\nPrefix=J2\r\n" + fileText);
    return ReadDatabaseSection(platform::ProfileReader(folder.File("kalvane.ini")), "J2", "pc-7");
}

TEST(DatabaseSettingsTest, SectionGivesItsSettingsWithDefaults) {
    // Without the section, both present and settings are unset; a refused section differs by
    // having present set.
    const DatabaseSection none = SectionOf("");
    EXPECT_FALSE(none.present);
    EXPECT_FALSE(none.settings);

    // Only the first equals sign ends the key, so the value keeps its own: service=kalvane.
    const DatabaseSection defaults = SectionOf("[Database]\r\nConnection=service=kalvane\r\n");
    ASSERT_TRUE(defaults.settings) << defaults.error;
    EXPECT_EQ(defaults.settings->connection, "service=kalvane");
    EXPECT_EQ(defaults.settings->series, "J2");
    EXPECT_EQ(defaults.settings->station, "pc-7");

    // Section and key names match in any case, and blanks around the equals sign and the enclosing
    // quotes are not part of the value. K9 and line-3 win over the fallbacks.
    const DatabaseSection given = SectionOf(
        "[database]\r\nconnection = \"host=db sslmode=verify-full\"\r\nSeries=K9\r\nStation=line-3\r\n");
    ASSERT_TRUE(given.settings) << given.error;
    EXPECT_EQ(given.settings->connection, "host=db sslmode=verify-full");
    EXPECT_EQ(given.settings->series, "K9");
    EXPECT_EQ(given.settings->station, "line-3");
}

TEST(DatabaseSettingsTest, IncompleteSectionIsRefusedNotIgnored) {
    // A key that is there but empty is refused, unlike a missing Series or Station, which takes
    // its fallback.
    const char* const refused[] = {
        "[Database]\r\nSeries=J2\r\n",                             // no Connection: a typo must not fall back
        "[Database]\r\nConnection=\r\n",                           // empty
        "[Database]\r\nConnection=service=k\r\nSeries=\r\n",       // empty series
        "[Database]\r\nConnection=service=k\r\nStation=\r\n",      // empty station
        "[Database]\r\nConnection=service=k\r\nStation=a\tb\r\n",  // control character
    };
    for (const char* text : refused) {
        // The three checks belong together: the section counts as present, yields no settings, and
        // its error names [Database] so the operator knows where to look.
        const DatabaseSection section = SectionOf(text);
        EXPECT_TRUE(section.present) << text;
        EXPECT_FALSE(section.settings) << text;
        EXPECT_NE(section.error.find("[Database]"), std::string::npos) << text;
    }
}

TEST(DatabaseSettingsTest, PasswordsAndConnectionStringsInDbnameAreRefusedOtherOptionsPass) {
    struct Case {
        std::vector<ConnectionOption> options;
        bool refused;
    };
    // The first row has its password second, so looking at the first option alone would miss it.
    // An empty password passes, and so does passfile, which names a file rather than holding the
    // secret. For dbname the value decides: a URI or a list of key=value pairs is refused, a plain
    // name is taken.
    const Case cases[] = {
        {{{"host", "db"}, {"password", "secret"}}, true},
        {{{"sslpassword", "keypass"}}, true},
        {{{"password", ""}}, false},
        {{{"service", "kalvane"}, {"sslmode", "verify-full"}, {"sslrootcert", "/etc/ca.pem"}}, false},
        {{{"passfile", "/etc/kalvane/pgpass"}}, false},
        // A connection string in dbname is never expanded: its password
        // would be a database's name in the server's message.
        {{{"dbname", "postgresql://line3:secret@db/kalvane"}}, true},
        {{{"dbname", "host=db password=secret"}}, true},
        {{{"dbname", "kalvane-line3"}}, false},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> refusal = ConnectionRefusal(c.options);
        // A failure prints just the first keyword, which requires each row to have at least one
        // option.
        EXPECT_EQ(refusal.has_value(), c.refused) << c.options.front().keyword;
        if (refusal) {
            // Whichever option caused it, a refusal must mention all four of these other ways to
            // supply credentials.
            for (const char* named : {"~/.pgpass", "PGPASSFILE", "service file", "client certificate"})
                EXPECT_NE(refusal->find(named), std::string::npos) << named;
        }
    }
}

}  // namespace

}  // namespace kalvane
