/*
 * Checks the text rules behind a settings load: reading an integer, cutting it to 16 bits,
 * splitting an option list, trimming, and turning keywords into flags. The larger tables run under
 * a trace that names the input, so a failure points to its row. The closing test joins the steps:
 * SplitOptionList yields items, ApplyOptionKeyword changes one OptionFlags in list order, and the
 * refused items are collected.
 */
#include "rules/settings_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace kalvane {

namespace {

// The form is leading blanks, one optional sign, an optional hexadecimal mark ($, x, X, 0x or 0X)
// and at least one digit, up to the very end of the text. A tab in front fails, and so does a
// blank at the end.
TEST(ReadIntegerText, AcceptsDecimalAndHexadecimalFormsAsAWhole) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;  // nullopt: the text fails
    };
    // Decimal numbers must fit a signed 32-bit integer, while hexadecimal ones may fill all 32
    // bits and are read as two's complement. So $FFFFFFFF is -1 and a minus sign before it gives
    // 1, $80000000 is INT32_MIN and stays so when negated, and $100000000 fails for its 33rd bit.
    const Case cases[] = {
        // The vendor-ID forms operators write.
        {"4292", 4292},
        {"0x10C4", 4292},
        {"0X10c4", 4292},
        {"$10C4", 4292},
        {"x10c4", 4292},
        {"X10C4", 4292},
        {"0x", std::nullopt},
        {"10C4h", std::nullopt},
        {"70000", 70000},
        {"-1", -1},
        // Blanks, signs and zeros.
        {"   42", 42},
        {"+42", 42},
        {"-0", 0},
        {"0000000000000042", 42},
        {"  -$10", -16},
        {"-x10", -16},
        {"$00000000000FF", 255},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"x", std::nullopt},
        {"42 ", std::nullopt},
        {"\t42", std::nullopt},
        {"4 2", std::nullopt},
        {"- 1", std::nullopt},
        {"+-1", std::nullopt},
        {"$ 1", std::nullopt},
        {"0x0x1", std::nullopt},
        {"$1G", std::nullopt},
        {"12a", std::nullopt},
        {std::string("42\0", 3), std::nullopt},
        // Range limits.
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", INT32_MIN},
        {"$100000000", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        // A start value that no row expects, so a failed read that wrote something shows up below.
        std::int32_t value = 12345;
        const bool ok = ReadIntegerText(c.text, value);
        ASSERT_EQ(ok, c.value.has_value());
        EXPECT_EQ(value, c.value.value_or(12345)) << "a failed read must leave the value untouched";
    }
}

// Takes the value modulo 65536: 70000 - 65536 = 4464, and -1 has all bits set, so its low half is
// 65535.
TEST(Low16, KeepsTheLowSixteenBitsOfAnyValue) {
    const std::pair<std::int32_t, std::uint16_t> cases[] = {
        {0, 0}, {4292, 4292}, {65535, 65535}, {65536, 0}, {70000, 4464}, {-1, 65535}, {INT32_MIN, 0},
    };
    for (const auto& [value, low] : cases) EXPECT_EQ(Low16(value), low) << value;
}

// A comma with the white space around it is one separator, and so is white space alone; two commas
// have an empty item between them. A comma as the last byte opens an empty item, but a comma and
// then a blank does not, so trimming the list first would change the result.
TEST(SplitOptionList, SeparatesAtCommasAndWhiteSpace) {
    struct Case {
        std::string list;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"NOPNP,SELFPOWERED", {"NOPNP", "SELFPOWERED"}},
        {"NOPNP, SELFPOWERED", {"NOPNP", "SELFPOWERED"}},
        {"NOPNP SELFPOWERED", {"NOPNP", "SELFPOWERED"}},
        {"nopnp , SelfPowered", {"nopnp", "SelfPowered"}},
        {"NOPNP,,FOO,", {"NOPNP", "", "FOO", ""}},
        {",NOPNP", {"", "NOPNP"}},
        {"NOPNP, ,PNP", {"NOPNP", "", "PNP"}},
        {"", {}},
        {" \t\r\n", {}},
        {"\tNOPNP\x01\x1f", {"NOPNP"}},
        // A comma followed by white space at the end gives no empty item.
        {"NOPNP, ", {"NOPNP"}},
        {",", {"", ""}},
        // Byte 0 is no white space.
        {std::string("A\0B", 3), {std::string("A\0B", 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("list: \"" + c.list + "\"");
        EXPECT_EQ(SplitOptionList(c.list), c.items);
    }
}

// Quotes protect separators, and a doubled quote inside them stands for one. An empty pair of
// quotes gives an empty item, unlike an empty list, which gives none.
TEST(SplitOptionList, QuotedItemsKeepSeparatorsAndUndoubleQuotes) {
    struct Case {
        std::string list;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"\"NOPNP\",SELFPOWERED", {"NOPNP", "SELFPOWERED"}},
        {"\"a, b\" c", {"a, b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"", {""}},
        {"\"\",\"\"", {"", ""}},
        // Text right after a closing quote starts the next item.
        {"\"AB\"CD", {"AB", "CD"}},
        // No closing quote: the rest of the text is the last item.
        {"NOPNP,\"SELF POWERED, PNP", {"NOPNP", "SELF POWERED, PNP"}},
        {"\"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("list: " + c.list);
        EXPECT_EQ(SplitOptionList(c.list), c.items);
    }
}

TEST(TrimControlCharacters, RemovesBytesUpToBlankAtBothEndsOnly) {
    // The explicit length is needed because the text holds zero bytes, at which a plain literal
    // would end. Byte 0 is trimmed here although SplitOptionList does not treat it as white space.
    EXPECT_EQ(TrimControlCharacters(std::string("\0 \t a b\r\n\x1f \0", 12)), "a b");
    EXPECT_EQ(TrimControlCharacters("!x!"), "!x!");
    // 0xA0 has to be compared as an unsigned byte: as a signed char it is -96, below the blank,
    // and would be cut.
    EXPECT_EQ(TrimControlCharacters("\xA0x\xA0"), "\xA0x\xA0");  // no-break space of code page 1250 stays
    EXPECT_EQ(TrimControlCharacters(" \t "), "");
    EXPECT_EQ(TrimControlCharacters(""), "");
}

// The one flag a keyword governs and the value it gives it.
struct KeywordEffect {
    const char* keyword;
    bool OptionFlags::*flag;
    bool value;
};

const KeywordEffect kKeywordEffects[] = {
    {"NOPNP", &OptionFlags::noPnp, true},
    {"PNP", &OptionFlags::noPnp, false},
    {"PULLDOWNS", &OptionFlags::pullDowns, true},
    {"PULLUPS", &OptionFlags::pullDowns, false},
    {"NOREMOTEWAKEUP", &OptionFlags::noRemoteWakeup, true},
    {"REMOTEWAKEUP", &OptionFlags::noRemoteWakeup, false},
    {"SELFPOWERED", &OptionFlags::selfPowered, true},
    {"NOSERIALNUMBER", &OptionFlags::noSerialNumber, true},
    {"STORECHIPID", &OptionFlags::storeChipId, true},
};

// Compares flag by flag, so a flag added to OptionFlags needs a term here or the tests will not
// notice it changing.
bool operator==(const OptionFlags& a, const OptionFlags& b) {
    return a.noPnp == b.noPnp && a.pullDowns == b.pullDowns && a.noRemoteWakeup == b.noRemoteWakeup &&
           a.selfPowered == b.selfPowered && a.noSerialNumber == b.noSerialNumber &&
           a.storeChipId == b.storeChipId;
}

TEST(ApplyOptionKeyword, EachKeywordChangesItsOwnFlagOnly) {
    for (const KeywordEffect& effect : kKeywordEffects) {
        for (const bool others : {false, true}) {
            SCOPED_TRACE(std::string(effect.keyword) + (others ? " with other flags set" : ""));
            OptionFlags flags;
            if (others) flags = OptionFlags{true, true, true, true, true, true};
            // The flag starts at the opposite of its target, so a keyword that did nothing would
            // fail: for PULLUPS, pullDowns is true first and must end false.
            flags.*effect.flag = !effect.value;
            OptionFlags expected = flags;
            expected.*effect.flag = effect.value;

            ASSERT_TRUE(ApplyOptionKeyword(effect.keyword, flags));
            EXPECT_TRUE(flags == expected);
        }
    }
}

TEST(ApplyOptionKeyword, TrimsAndFoldsAsciiCaseBeforeMatching) {
    for (const std::string item : {"nopnp", "NoPnP", " \tNOPNP\r\n", "nOpNp "}) {
        OptionFlags flags;
        EXPECT_TRUE(ApplyOptionKeyword(item, flags)) << item;
        EXPECT_TRUE(flags.noPnp) << item;
    }
    OptionFlags flags;
    EXPECT_TRUE(ApplyOptionKeyword(std::string("\0NOPNP\0", 7), flags));
    EXPECT_TRUE(flags.noPnp);
}

// Matching is exact after the trim: inner blanks, commas and quotes are not forgiven. The D after
// byte 0xC9 is added as a separate string because the hexadecimal escape would otherwise take it
// as another digit.
TEST(ApplyOptionKeyword, RejectsEverythingElseWithoutChangingFlags) {
    const std::string items[] = {
        "",
        "   ",
        "FOO",
        "NO PNP",
        "NOPNP,",
        "\"NOPNP\"",
        "N0PNP",
        std::string("SELFPOWER\xC9") + "D",  // accented E of code page 1250
        "NOPNP\xA0",                         // no-break space is not trimmed
        std::string("NOP\0NP", 6),
    };
    for (const std::string& item : items) {
        SCOPED_TRACE("item: \"" + item + "\"");
        OptionFlags flags;
        // One flag is set beforehand, so a refusal that reset the flags would be seen as well as
        // one that set some.
        flags.pullDowns = true;
        EXPECT_FALSE(ApplyOptionKeyword(item, flags));
        EXPECT_TRUE((flags == OptionFlags{false, true, false, false, false, false}));
    }
}

// Splitting and keyword lookup together, as a settings load applies a list.
TEST(OptionList, ItemsApplyInOrderAndUnknownOnesAreReportedAsSplit) {
    struct Case {
        std::string list;
        OptionFlags flags;
        std::vector<std::string> rejected;
    };
    // Later items override earlier ones: NOPNP,PNP ends with noPnp false. Quoted blanks survive
    // the split, yet the keyword lookup trims them, so the quoted NoRemoteWakeup still matches.
    const Case cases[] = {
        {"nopnp , SelfPowered", {true, false, false, true, false, false}, {}},
        {"NOPNP,PNP", {}, {}},
        {"PULLUPS,PULLDOWNS", {false, true, false, false, false, false}, {}},
        {"NOPNP,,FOO,", {true, false, false, false, false, false}, {"", "FOO", ""}},
        {"\"STORECHIPID\" \"no serial\"", {false, false, false, false, false, true}, {"no serial"}},
        {"\" NoRemoteWakeup \"", {false, false, true, false, false, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("list: " + c.list);
        OptionFlags flags;
        std::vector<std::string> rejected;
        for (const std::string& item : SplitOptionList(c.list)) {
            if (!ApplyOptionKeyword(item, flags)) rejected.push_back(item);
        }
        EXPECT_TRUE(flags == c.flags);
        EXPECT_EQ(rejected, c.rejected);
    }
}

}  // namespace

}  // namespace kalvane
