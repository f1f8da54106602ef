// The one table of the form's texts: a text whose words follow a number.
#include "app/notices.h"

#include <gtest/gtest.h>

namespace kalvane {

namespace {

TEST(NoticeTextTest, TheUtf8WarningFollowsTheNumberOfKeys) {
    EXPECT_EQ(
        TextOf({Notice::Utf8Settings, {"/x/k.ini", "Description", "1"}}),
        "Soubor nastavení /x/k.ini má být v kódování Windows-1250 (CP1250), ale text klíče Description je "
        "v UTF-8.\r\nTakový text se zobrazí i naprogramuje chybně. Převeďte soubor:\r\n"
        "iconv -f UTF-8 -t CP1250 původní.ini > převedený.ini");
    const std::string two = TextOf({Notice::Utf8Settings, {"/x/k.ini", "LogFile, Description", "2"}});
    EXPECT_NE(two.find("ale texty klíčů LogFile, Description jsou v UTF-8.\r\n"), std::string::npos) << two;
    // Texts without a second form take the number as any argument.
    EXPECT_EQ(TextOf({Notice::ProgrammingFailed, {"2"}}),
              "Programování EEPROM se nepovedlo!\r\nChyba číslo 2.");
}

}  // namespace

}  // namespace kalvane
