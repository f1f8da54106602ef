/*
 * Turns raw settings texts into values: integers in decimal or hexadecimal, lists split into
 * items, and keywords that set or clear flags. An option list is first cut up by SplitOptionList,
 * and each item can then go to ApplyOptionKeyword, which trims it and ignores ASCII case.
 * Malformed numbers and unknown keywords are reported by a false result, with the output argument
 * left as it was. The functions share no changing state.
 */
#include "rules/settings_rules.h"

#include <cstddef>

#include "rules/ascii_case.h"

namespace kalvane {

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// White space of the option list: bytes 1 to 32 (byte 0 is an ordinary byte).
bool IsListWhiteSpace(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

bool IsControlOrBlank(char c) {
    // Unlike IsListWhiteSpace this includes byte 0. The cast keeps bytes from 0x80 up from
    // comparing as negative and being trimmed.
    return static_cast<unsigned char>(c) <= 32;
}

// Length of the hexadecimal introducer at `pos`, or 0 when there is none.
std::size_t HexIntroducerLength(const std::string& text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const char c = text[pos];
    if (c == '$' || c == 'x' || c == 'X') return 1;
    // A "0" without an "x" after it is no introducer, so "0" and "017" are read as decimal, 0 and
    // 17.
    if (c == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) return 2;
    return 0;
}

// Reads hexadecimal digits from `pos` to the end of `text` into `value`.
bool ReadHexDigits(const std::string& text, std::size_t pos, std::uint32_t& value) {
    // An introducer without digits, such as "$" or "0x", is refused here.
    if (pos >= text.size()) return false;
    std::uint64_t sum = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigitValue(text[pos]);
        if (digit < 0) return false;
        sum = sum * 16 + static_cast<std::uint64_t>(digit);
        // Testing after each digit keeps the 64-bit sum from overflowing, however long the text
        // is. Leading zeros cost nothing, so more than eight digits can still pass.
        if (sum > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::uint32_t>(sum);
    return true;
}

// Reads decimal digits from `pos` to the end of `text` as the magnitude of a
// number with the given sign.
bool ReadDecimalDigits(const std::string& text, std::size_t pos, bool negative, std::int32_t& value) {
    if (pos >= text.size()) return false;
    // The negative range reaches one further: "-2147483648" is read, "2147483648" is refused. The
    // magnitude is held in 64 bits because 2147483648 does not fit an int32.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!IsDecimalDigit(text[pos])) return false;
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > limit) return false;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

bool ReadIntegerText(const std::string& text, std::int32_t& value) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (const std::size_t introducer = HexIntroducerLength(text, pos); introducer != 0) {
        // The digits go into a local first, so that a failure leaves the caller's `value` alone.
        std::uint32_t bits = 0;
        if (!ReadHexDigits(text, pos + introducer, bits)) return false;
        // Unsigned subtraction wraps by definition: "-$10" gives 0xFFFFFFF0, which is -16.
        if (negative) bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    return ReadDecimalDigits(text, pos, negative, value);
}

std::uint16_t Low16(std::int32_t value) {
    // -1 becomes 65535 and 70000 becomes 4464.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

std::vector<std::string> SplitOptionList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    const std::size_t end = list.size();
    auto skipWhiteSpace = [&] {
        while (pos < end && IsListWhiteSpace(list[pos])) ++pos;
    };

    skipWhiteSpace();
    // Each pass starts on a byte that is not white space and uses up at least one, if only the
    // comma after an empty item, so the loop ends. The list PNP, "A""B" x, gives four items: PNP,
    // A"B, x and an empty one.
    while (pos < end) {
        std::string item;
        if (list[pos] == '"') {
            ++pos;
            while (pos < end) {
                if (list[pos] != '"') {
                    item += list[pos++];
                } else if (pos + 1 < end && list[pos + 1] == '"') {
                    item += '"';
                    pos += 2;
                } else {
                    ++pos;
                    break;
                }
            }
        } else {
            // A quote is special only as the first byte of an item; further in it is an ordinary
            // character, so a"b stays as it is.
            const std::size_t start = pos;
            while (pos < end && list[pos] != ',' && !IsListWhiteSpace(list[pos])) ++pos;
            item.assign(list, start, pos - start);
        }
        // No separator is needed after a closing quote: "a"b gives the two items a and b.
        items.push_back(std::move(item));

        skipWhiteSpace();
        if (pos < end && list[pos] == ',') {
            // The loop would end before it saw the empty item behind a final comma, so it is added
            // here. Only the very last byte counts: "a," gives two items, "a, " with a blank after
            // the comma gives one.
            if (pos + 1 == end) items.emplace_back();
            ++pos;
            skipWhiteSpace();
        }
    }
    return items;
}

std::string TrimControlCharacters(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsControlOrBlank(text[first])) ++first;
    while (last > first && IsControlOrBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

bool ApplyOptionKeyword(const std::string& item, OptionFlags& flags) {
    struct Keyword {
        const char* name;
        // A pointer to member lets opposite keywords share one flag with different values. When
        // items are applied in turn, the later of PNP and NOPNP wins.
        bool OptionFlags::*flag;
        bool value;
    };
    static const Keyword kKeywords[] = {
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
    // Quoted items can still carry blanks at their ends, which the split keeps, so the trimming is
    // needed here as well.
    const std::string word = ToUpperAscii(TrimControlCharacters(item));
    for (const Keyword& keyword : kKeywords) {
        if (word == keyword.name) {
            flags.*keyword.flag = keyword.value;
            return true;
        }
    }
    return false;
}

}  // namespace kalvane
