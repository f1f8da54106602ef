#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(CodePage, ConvertsCzechTextBothWays) {
    const std::string cp1250 = "S\xE9riov\xE9 \xE8\xEDslo \x9E\xE1\x64n\xE9 \x8A\x8E\x80";
    const std::string utf8 = "Sériové číslo žádné ŠŽ€";
    EXPECT_EQ(Cp1250ToUtf8(cp1250), utf8);
    EXPECT_EQ(Utf8ToCp1250(utf8), cp1250);
}

TEST(CodePage, EveryDefinedByteSurvivesARoundTrip) {
    const std::string undefined = "\x81\x83\x88\x90\x98";
    for (int byte = 1; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        if (undefined.find(text) != std::string::npos) continue;
        EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(text)), text) << byte;
    }
}

TEST(CodePage, UnconvertibleTextIsReplaced) {
    EXPECT_EQ(Cp1250ToUtf8("a\x81"
                           "b\x98"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    const struct {
        const char* utf8;
        const char* cp1250;
    } cases[] = {
        {"日本", "??"},  // characters the code page lacks
        {"a\xFF"
         "b",
         "a?b"},              // a byte that never starts UTF-8
        {"a\xE2\x82", "a?"},  // a character cut off at the end
        {"\xE2\x82"
         "b",
         "?b"},                             // a character cut off inside the text
        {"\xC3\xA9\xED\xA0\x80", "\xE9?"},  // an encoded surrogate is one bad character
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1250(c.utf8), c.cp1250) << c.utf8;
}

}  // namespace
}  // namespace platform
