#include "platform/profile_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/profile_cases.h"

namespace platform {
namespace {

TEST(ProfileLookup, FollowsTheSettingsFileRules) {
    for (const LookupCase& c : ProfileLookupCases()) {
        EXPECT_EQ(ProfileLookup(c.fileText, c.section, c.key, "<default>"), c.expected) << c.what;
    }
}

TEST(ProfileWithValue, ChangesOnlyTheEntry) {
    for (const EditCase& c : ProfileEditCases()) {
        const std::optional<std::string> after = ProfileWithValue(c.before, c.section, c.key, c.value);
        ASSERT_TRUE(after.has_value()) << c.what;
        EXPECT_EQ(*after, c.after) << c.what;
        EXPECT_EQ(ProfileLookup(*after, c.section, c.key, "<default>"), c.value) << c.what;
    }
}

TEST(ProfileWithValue, RefusesEntriesThatWouldNotReadBack) {
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"", "k", "v"},    {" ", "k", "v"},      {"S", "", "v"},     {"S", "a=b", "v"},
        {"S", "[k]", "v"}, {"S", "k", "a\r\nb"}, {"S", "k\nx", "v"}, {"S\nT", "k", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ProfileWithValue("[S]\nk=1\n", c.section, c.key, c.value).has_value())
            << "[" << c.section << "] " << c.key << "=" << c.value;
    }
}

}  // namespace
}  // namespace platform
