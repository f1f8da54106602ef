/*
 * Reads the slot map line by line into names and numeric USB locations, and looks names up by
 * location. Each line loses its comment, is split at the first "=" and is checked against the
 * slots already read. The first fault ends the reading with its line number. As duplicates are
 * refused, a location in a parsed map belongs to one slot.
 */
#include "rules/slot_map.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace kalvane {
namespace {

constexpr std::size_t kLongestName = 32;

std::string Trimmed(const std::string& text) {
    // The carriage return is in the set so that files with Windows line ends read the same.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsSlotName(const std::string& name) {
    if (name.empty() || name.size() > kLongestName) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}

}  // namespace

std::optional<std::uint32_t> ParseSlotLocation(const std::string& text) {
    // A bare "0x" does not count as hexadecimal; it is read as decimal and refused at the "x".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + digit;
        // The test follows each digit, so the 64-bit value cannot overflow on a long text.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

SlotMapReading ParseSlotMap(const std::string& text) {
    SlotMapReading reading;
    std::istringstream lines(text);
    std::string line;
    // The count is raised in the loop header, so comment and blank lines, which leave by
    // `continue`, are numbered too.
    for (int number = 1; std::getline(lines, line); ++number) {
        const auto refuse = [&](const std::string& why) {
            // A new reading is built, which drops the slots gathered so far.
            return SlotMapReading{{}, "line " + std::to_string(number) + ": " + why};
        };
        const std::size_t comment = line.find_first_of("#;");
        // Without a comment mark the position is npos, and substr then keeps the whole line.
        line = Trimmed(line.substr(0, comment));
        if (line.empty()) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return refuse("expected NAME=LOCATION");
        FixtureSlot slot;
        slot.name = Trimmed(line.substr(0, equals));
        if (!IsSlotName(slot.name)) return refuse("malformed slot name \"" + slot.name + "\"");
        // A second "=" stays in this text and makes it malformed: "A1=B=1" is refused for the
        // location "B=1".
        const std::string locationText = Trimmed(line.substr(equals + 1));
        const std::optional<std::uint32_t> location = ParseSlotLocation(locationText);
        if (!location) return refuse("malformed location \"" + locationText + "\"");
        slot.location = *location;
        // Locations are compared as numbers, so 4385 and 0x1121 clash. Names are compared with
        // case, so "a1" and "A1" are two slots.
        for (const FixtureSlot& earlier : reading.slots) {
            if (earlier.name == slot.name) return refuse("slot " + slot.name + " given twice");
            if (earlier.location == slot.location)
                return refuse("location " + LocationText(slot.location) + " given twice");
        }
        reading.slots.push_back(slot);
    }
    return reading;
}

std::optional<std::string> SlotAt(const std::vector<FixtureSlot>& slots, std::uint32_t location) {
    for (const FixtureSlot& slot : slots) {
        if (slot.location == location) return slot.name;
    }
    return std::nullopt;
}

std::string LocationText(std::uint32_t location) {
    // The longest result, "0xFFFFFFFF", needs 11 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(location));
    return text;
}

}  // namespace kalvane
