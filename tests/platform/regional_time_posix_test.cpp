/*
 * Checks date and time formatting and UTC-to-local conversion against settings taken from
 * environment variables. Each test first builds a guard that saves and clears those variables,
 * then sets its own and has them adopted before it formats anything. The locale test also compiles
 * a locale into a temporary folder. Locale and time zone are process-wide, so the guard's
 * destructor must restore them for later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/regional_time.h"
#include "tests/platform/local_time_at.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Sets the locale variables for one test and adopts them; puts everything
// back afterwards.
class RegionalEnvironment {
public:
    RegionalEnvironment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // nullopt marks a variable that was unset, which the destructor must unset again
            // rather than set to an empty string.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~RegionalEnvironment() {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i])
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        // Comes after the loop, since both calls must see the restored variables.
        tzset();
        AdoptRegionalTimeSettings();
    }
    void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

private:
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_TIME", "LANG", "LOCPATH", "TZ"};
    // Parallel to kVariables: entry i holds the earlier value of kVariables[i].
    std::vector<std::optional<std::string>> saved_;
};

TEST(RegionalTime, CConventionsWithoutOrWithAnUnknownLocale) {
    RegionalEnvironment environment;
    environment.Set("LC_TIME", "xx_NOWHERE.UTF-8");
    AdoptRegionalTimeSettings();
    const std::tm local = At(2026, 3, 7, 15, 4, 5);
    EXPECT_EQ(FormatShortDate(local), "03/07/26");
    EXPECT_EQ(FormatLongTime(local), "15:04:05");
}

// Builds a locale with localedef into a temporary LOCPATH; skips when the
// locale sources (Debian's "locales" package) are not installed.
class CompiledLocale {
public:
    CompiledLocale(const std::string& source, const std::string& charmap) : name_(source + "." + charmap) {
        // The output folder bears the name that LC_TIME is later given, so the C library can find
        // it under LOCPATH.
        const std::string command =
            "localedef -i " + source + " -f " + charmap + " " + dir_.File(name_) + " >/dev/null 2>&1";
        built_ = std::system(command.c_str()) == 0;
    }
    bool built() const { return built_; }
    const std::string& name() const { return name_; }
    const std::string& folder() const { return dir_.path(); }

private:
    test_support::TempDir dir_;
    std::string name_;
    bool built_ = false;
};

TEST(RegionalTime, UsesTheLocalesPatternsAndConvertsItsCharacterSet) {
    // Greek in ISO-8859-7: day first, 12-hour clock with non-ASCII designators.
    CompiledLocale greek("el_GR", "ISO-8859-7");
    if (!greek.built()) GTEST_SKIP() << "localedef cannot build el_GR (package \"locales\" missing)";
    // Declared after `greek`, so it is destroyed first: LOCPATH is restored before the temporary
    // folder goes.
    RegionalEnvironment environment;
    environment.Set("LOCPATH", greek.folder());
    environment.Set("LANG", "C");
    environment.Set("LC_TIME", greek.name());
    AdoptRegionalTimeSettings();

    EXPECT_EQ(FormatShortDate(At(2026, 3, 7, 15, 4, 5)), "07/03/2026");
    EXPECT_EQ(FormatLongTime(At(2026, 3, 7, 15, 4, 5)), "03:04:05 μμ");
    // A 12-hour clock shows hour 0 as 12, and hour 15 above as 03.
    EXPECT_EQ(FormatLongTime(At(2026, 3, 7, 0, 0, 1)), "12:00:01 πμ");

    environment.Set("LC_ALL", "C");  // LC_ALL outranks LC_TIME
    AdoptRegionalTimeSettings();
    EXPECT_EQ(FormatLongTime(At(2026, 3, 7, 15, 4, 5)), "15:04:05");
}

TEST(RegionalTime, ToLocalTimeUsesTheTimeZone) {
    RegionalEnvironment environment;
    // POSIX counts offsets westward, so -1 is one hour ahead of UTC: 16:00 becomes 17:00.
    environment.Set("TZ", "CET-1");
    tzset();
    const std::tm local = ToLocalTime(1773504000);  // 2026-03-14 16:00:00 UTC
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 mean March 2026.
    EXPECT_EQ(local.tm_year, 126);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 14);
    EXPECT_EQ(local.tm_hour, 17);
    EXPECT_EQ(local.tm_min, 0);
}

}  // namespace
}  // namespace platform
