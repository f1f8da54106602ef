// Checks the integer reading rule against an oracle built on the C library's
// strtoll/strtoull, and checks that every int32 reads back from its decimal
// and hexadecimal spellings.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "rules/settings_rules.h"

namespace kalvane {

namespace {

// An empty text fails, which is how a lone sign or a bare 0x is refused. The cast matters because
// the ctype functions are undefined for negative char values other than EOF.
bool AllOf(const std::string& text, int (*predicate)(int)) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!predicate(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::optional<std::int32_t> Oracle(const std::string& text) {
    // Only blanks are skipped; a leading tab stays and fails the digit test.
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos) return std::nullopt;
    bool negative = false;
    // Either sign is stepped over, but only a minus sets the flag. A second sign stays in the rest
    // and is refused.
    if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
    std::string rest = text.substr(pos);

    std::size_t introducer = 0;
    if (rest.rfind("0x", 0) == 0 || rest.rfind("0X", 0) == 0) {
        introducer = 2;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        introducer = 1;
    }
    if (introducer != 0) {
        const std::string digits = rest.substr(introducer);
        // Checked before strtoull, which by itself would accept blanks, a sign or another 0x:
        // $0x1F fails here on its x.
        if (!AllOf(digits, isxdigit)) return std::nullopt;
        errno = 0;
        const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, 16);
        if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return std::nullopt;
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // Negates in two's complement within 32 bits: -0x1 becomes 0xFFFFFFFF, read as -1, and
        // -0xFFFFFFFF becomes 1.
        if (negative) bits = ~bits + 1u;
        std::int32_t value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    if (!AllOf(rest, isdigit)) return std::nullopt;
    errno = 0;
    // The sign is joined on before converting, so -2147483648 passes the range test while
    // 2147483648 does not.
    const long long value = std::strtoll(((negative ? "-" : "") + rest).c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void CheckAgainstOracle(const std::string& text) {
    // A marker value: a refused text must leave the output variable untouched, which the last
    // check tests.
    std::int32_t value = 0x5A5A5A5A;
    const bool ok = ReadIntegerText(text, value);
    const std::optional<std::int32_t> expected = Oracle(text);
    if (ok != expected.has_value()) abort();
    if (ok ? value != *expected : value != 0x5A5A5A5A) abort();
}

// For -1 the spellings are -1 and 0xFFFFFFFF, the latter after two blanks, so it also covers blank
// skipping and the wrap to negative.
void CheckSpellingsOf(std::int32_t value) {
    char text[32];
    std::int32_t read = 0;
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    if (!ReadIntegerText(text, read) || read != value) abort();
    std::snprintf(text, sizeof text, "  0x%08X", static_cast<unsigned>(value));
    if (!ReadIntegerText(text, read) || read != value) abort();
}

}  // namespace

int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    CheckAgainstOracle(std::string(reinterpret_cast<const char*>(data), size));
    if (size >= sizeof(std::int32_t)) {
        std::int32_t value;
        // Copied bytewise because the input need not be aligned for an int32. These bytes are also
        // part of the text checked above.
        std::memcpy(&value, data, sizeof value);
        CheckSpellingsOf(value);
    }
    return 0;
}

}  // namespace kalvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kalvane::FuzzOneInput(data, size);
}
