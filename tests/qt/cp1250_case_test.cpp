// Lower case in code page 1250, byte by byte against Qt's Unicode lower case.
#include "rules/cp1250_case.h"

#include <gtest/gtest.h>

#include <QString>

#include "platform/code_page.h"

namespace kalvane {

TEST(ToLowerCp1250, LowersEveryCapitalOfTheCodePageAsUnicodeDoes) {
    int lowered = 0;
    for (int byte = 1; byte < 256; ++byte) {
        const std::string capital(1, static_cast<char>(byte));
        const QString character = QString::fromStdString(platform::Cp1250ToUtf8(capital));
        std::string expected = platform::Utf8ToCp1250(character.toLower().toStdString());
        if (expected.size() != 1 || expected == "?") expected = capital;  // no small letter in the code page
        EXPECT_EQ(ToLowerCp1250(capital), expected) << "byte 0x" << std::hex << byte;
        lowered += expected != capital ? 1 : 0;
    }
    EXPECT_EQ(lowered, 26 + 40);  // A to Z and the code page's accented capitals
}

}  // namespace kalvane
