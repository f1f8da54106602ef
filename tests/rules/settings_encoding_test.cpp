/*
 * Pins down how a settings value written in UTF-8 is told from one in code page 1250. Real texts
 * are converted with Utf8ToCp1250 and checked in both encodings, then hand-made byte strings probe
 * the borders of the rule. The last test carries the check from single values to key and value
 * pairs, and on to the joined list of keys.
 */
#include "rules/settings_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.h"

namespace kalvane {

namespace {

// Real texts of the kind a settings file holds (descriptions, prefixes, log
// paths): mixed case, capitals only, Slovak, quotes and dashes, abbreviations.
const char* const kRealTexts[] = {
    "Měřič teploty",
    "Příliš žluťoučký kůň úpěl ďábelské ódy",
    "PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY",
    "PŘÍŠTĚ ÚČETNÍ ŠTÍTEK",
    "Čidlo vlhkosti ČV-2",
    "Ústí nad Labem, Říčany, Ďáblice",
    "Ľadový čaj, Ďalší výrobok, Ĺ, Ŕ",
    "Štěpán Řezníček",
    "Zařízení – verze 2 „Kalvane“",
    "Č.j. 12/2026 • výrobní č.",
    "/srv/výroba/log/měřiče.log",
    "ŘÍDICÍ JEDNOTKA ČÍSLO 5",
    "Öl, Äpfel, Übung",
};

TEST(LooksLikeUtf8NotCp1250, RealTextInTheFileEncodingPassesAndInUtf8IsCaught) {
    for (const char* utf8 : kRealTexts) {
        const std::string cp1250 = platform::Utf8ToCp1250(utf8);
        // The search for '?' proves the conversion only because none of the texts contains one; a
        // new text with a question mark would stop the test here.
        ASSERT_EQ(cp1250.find('?'), std::string::npos) << utf8;  // all of it is code page 1250
        EXPECT_FALSE(LooksLikeUtf8NotCp1250(cp1250)) << utf8 << " in code page 1250";
        EXPECT_TRUE(LooksLikeUtf8NotCp1250(utf8)) << utf8 << " in UTF-8";
    }
}

// A text counts as UTF-8 when it holds a non-ASCII character, its sequences are well formed and
// code page 1250 has the characters they give. C5 99 gives (5 << 6) | 0x19 = 0x159, which the code
// page has; C8 A9 gives 0x229, which it lacks, so those bytes are taken as two code page
// characters.
TEST(LooksLikeUtf8NotCp1250, EdgeCases) {
    const struct {
        const char* what;
        std::string text;
        bool utf8;
    } cases[] = {
        {"empty", "", false},
        {"ASCII only is both", "Widget <b>1</b>", false},
        {"one UTF-8 letter", "\xC5\x99", true},  // ř
        {"cut sequence", "M\xC4", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a character code page 1250 lacks", "\xD0\x96", false},  // Cyrillic Ж
        {"euro sign", "100 \xE2\x82\xAC", true},
        {"code page 1250 mojibake pair", "\xC4\x8D", true},   // "ÄŤ", UTF-8 č
        {"lone capital before a symbol", "\xC8\xA9", false},  // "Č©", U+0229
    };
    for (const auto& c : cases) EXPECT_EQ(LooksLikeUtf8NotCp1250(c.text), c.utf8) << c.what;
}

TEST(KeysThatLookLikeUtf8, NamesTheKeysInTheirOrder) {
    const std::string cp1250 = platform::Utf8ToCp1250("Měřič");
    EXPECT_TRUE(KeysThatLookLikeUtf8({{"Prefix", "J2"}, {"Description", cp1250}}).empty());
    EXPECT_EQ(KeysThatLookLikeUtf8({{"Prefix", "J2"}, {"Description", "Měřič"}}),
              std::vector<std::string>{"Description"});
    const std::vector<std::string> two =
        KeysThatLookLikeUtf8({{"LogFile", "měř.log"}, {"Prefix", "J2"}, {"Description", "Měřič"}});
    // The outer parentheses keep the comma between the two names from splitting the macro's
    // arguments.
    EXPECT_EQ(two, (std::vector<std::string>{"LogFile", "Description"}));
    EXPECT_EQ(KeyList(two), "LogFile, Description");
    EXPECT_EQ(KeyList({"Description"}), "Description");
    EXPECT_EQ(KeyList({}), "");
}

}  // namespace

}  // namespace kalvane
