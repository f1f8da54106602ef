/*
 * Splits a line of the production log into checked fields, and packs short serials into 64-bit
 * keys and back.
 */
#include "rules/log_entry.h"

namespace kalvane {

namespace {

bool HasControlCharacter(std::string_view field) {
    for (const char c : field) {
        // Plain char may be signed; without the cast, letters from 0x80 up would be negative and
        // count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

bool IsChipId(std::string_view field) {
    if (field.size() != 8) return false;
    for (const char c : field) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

}  // namespace

std::optional<LogEntry> ParseLogLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kLongestLogLine) return std::nullopt;
    const std::size_t firstTab = line.find('\t');
    if (firstTab == std::string_view::npos) return std::nullopt;
    LogEntry entry;
    entry.serial = line.substr(0, firstTab);
    std::string_view rest = line.substr(firstTab + 1);
    const std::size_t secondTab = rest.find('\t');
    // Without a second TAB the position is npos, and substr takes the whole rest.
    entry.dateTime = rest.substr(0, secondTab);
    if (secondTab != std::string_view::npos) {
        entry.chipId = rest.substr(secondTab + 1);
        // Also refuses a line that ends in a second TAB, and one with a third, which would be
        // inside this field.
        if (!IsChipId(entry.chipId)) return std::nullopt;
    }
    if (entry.serial.size() > 8 || entry.dateTime.empty() || HasControlCharacter(entry.serial) ||
        HasControlCharacter(entry.dateTime))
        return std::nullopt;
    return entry;
}

std::uint64_t SerialKey(std::string_view serial) {
    std::uint64_t key = 0;
    // The first byte ends up in the top 8 bits: "AB" gives 0x4142000000000000.
    for (std::size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < serial.size() ? static_cast<unsigned char>(serial[i]) : 0U);
    return key;
}

std::string SerialOfKey(std::uint64_t key) {
    std::string serial;
    for (int shift = 56; shift >= 0; shift -= 8) {
        const auto byte = static_cast<char>((key >> shift) & 0xFFU);
        // A zero byte is the fill after a shorter serial, so the text ends here.
        if (byte == 0) break;
        serial += byte;
    }
    return serial;
}

}  // namespace kalvane
