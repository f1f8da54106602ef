#include "platform/system_error_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(WithoutTrailingNoise, DropsTrailingBlanksControlsAndPeriods) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Access is denied. \r\n", "Access is denied"},
        {"No space left on device", "No space left on device"},
        {"v1.2 ok.\t.", "v1.2 ok"},
        {" . \x7f", ""},
        {"P\xF8\xEDstup odep\xF8\x65n", "P\xF8\xEDstup odep\xF8\x65n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutTrailingNoise(c.text), c.expected) << c.text;
}

TEST(SystemErrorText, IsTheSystemsTextWithoutTrailingNoise) {
    // Any code the system knows (2: ENOENT on POSIX, ERROR_FILE_NOT_FOUND on
    // Windows) gives a text, and none ends in a period or a line break.
    const std::string text = SystemErrorText(2);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, WithoutTrailingNoise(text));
    EXPECT_NE(text.back(), '.');
}

}  // namespace
}  // namespace platform
