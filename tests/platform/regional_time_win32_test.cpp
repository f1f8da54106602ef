#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/regional_time.h"
#include "tests/platform/local_time_at.h"

namespace platform {
namespace {

std::string UserLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    return std::string(name, name + wcslen(name));
}

// The user's regional settings give the patterns: Czech on an operator's
// machine (Wine takes it from LC_ALL, which scripts/test-windows sets), US
// English on Wine's default.
TEST(RegionalTime, UsesTheUsersShortDateAndLongTime) {
    const struct {
        const char* locale;
        const char* date;
        const char* afternoon;
        const char* justAfterMidnight;
    } cases[] = {
        {"cs-CZ", "7. 3. 2026", "15:04:05", "0:00:01"},
        {"en-US", "3/7/2026", "3:04:05 PM", "12:00:01 AM"},
    };
    const std::string locale = UserLocaleName();
    for (const auto& c : cases) {
        if (locale != c.locale) continue;
        AdoptRegionalTimeSettings();
        EXPECT_EQ(FormatShortDate(At(2026, 3, 7, 15, 4, 5)), c.date);
        EXPECT_EQ(FormatLongTime(At(2026, 3, 7, 15, 4, 5)), c.afternoon);
        EXPECT_EQ(FormatLongTime(At(2026, 3, 7, 0, 0, 1)), c.justAfterMidnight);
        return;
    }
    GTEST_SKIP() << "no expectations for the user locale " << locale;
}

TEST(RegionalTime, AYearTheSystemCannotFormatGivesEmptyTexts) {
    EXPECT_EQ(FormatShortDate(At(1500, 1, 1, 0, 0, 0)), "");
}

}  // namespace
}  // namespace platform
