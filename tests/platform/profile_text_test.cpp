#include "platform/profile_text.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The file an in-place edit leaves: its bytes written over the file's at
// its offset, then the file cut to its length.
std::string Applied(const std::string& fileText, const InPlaceEdit& edit) {
    std::string after = fileText;
    after.resize(std::max(after.size(), edit.offset + edit.bytes.size()));
    after.replace(edit.offset, edit.bytes.size(), edit.bytes);
    after.resize(edit.length);
    return after;
}

TEST(InPlaceProfileEdit, WritesAPaddedFieldAloneOnceItIsThere) {
    const std::string padded = "[S]\r\nk=J2000001        \r\nx=1\r\n";
    const struct {
        const char* what;
        std::string before;
        std::string value;
        std::string after;
        bool fieldAlone;  // written over the field, nothing after it moved
    } cases[] = {
        {"first store pads the field", "[S]\nk=J2000001\nx=1\n", "J2000002", "[S]\nk=J2000002        \nx=1\n",
         false},
        {"shorter value in the field", padded, "J200002", "[S]\r\nk=J200002         \r\nx=1\r\n", true},
        {"grown value in the field", padded, "J21000000", "[S]\r\nk=J21000000       \r\nx=1\r\n", true},
        {"value as long as the field", padded, "J200000000000001", "[S]\r\nk=J200000000000001\r\nx=1\r\n",
         true},
        {"blanks around the old value belong to the field", "[S]\nk =  J2000001      \nx=1\n", "J2000002",
         "[S]\nk =J2000002        \nx=1\n", true},
        {"value too long for the field is padded anew", padded, "J2000000000000001",
         "[S]\r\nk=J2000000000000001\r\nx=1\r\n", false},
        {"key added, padded", "[S]\nx=1\n", "J2000001", "[S]\nx=1\nk=J2000001        \n", false},
        {"empty value padded too", "[S]\nk=1\n", "", "[S]\nk=                \n", false},
    };
    for (const auto& c : cases) {
        const std::optional<InPlaceEdit> edit = InPlaceProfileEdit(c.before, "S", "k", c.value);
        ASSERT_TRUE(edit.has_value()) << c.what;
        EXPECT_EQ(Applied(c.before, *edit), c.after) << c.what;
        EXPECT_EQ(edit->keepsEveryOtherByte, c.fieldAlone) << c.what;
        if (c.fieldAlone) {
            EXPECT_EQ(edit->offset, c.before.find('=') + 1) << c.what;
            EXPECT_EQ(edit->length, c.before.size()) << c.what;
        } else {
            // Only the bytes from the first change on are written.
            EXPECT_NE(c.before[edit->offset], c.after[edit->offset]) << c.what;
        }
        EXPECT_EQ(ProfileLookup(Applied(c.before, *edit), "S", "k", "<default>"), c.value) << c.what;
    }
    EXPECT_FALSE(InPlaceProfileEdit(padded, "S", "a=b", "1").has_value());
}

}  // namespace
}  // namespace platform
