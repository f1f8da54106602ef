// The slot map of a gang fixture: which USB location each named position
// (slot) of the fixture is, one "NAME=LOCATION" a line, as
//
//   # bed of eight, hub at the left port
//   A1=0x1121
//   A2 = 0x1122   ; the second position
//
// A '#' or ';' starts a comment that runs to the end of the line; blanks
// around the name and the location are ignored, blank lines skipped. A name
// is 1 to 32 characters of letters, digits, '-', '_' and '.'; a location is
// decimal or "0x" and hexadecimal, at most 0xFFFFFFFF (the location a
// listing shows: a dual or quad chip's first channel).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvane {

struct FixtureSlot {
    std::string name;
    std::uint32_t location = 0;
};

// The slots in the order of the file, or the first fault as
// "line N: <why>" (error set, slots empty): a line without '=', a name or
// location that is malformed, a name or a location given twice.
struct SlotMapReading {
    std::vector<FixtureSlot> slots;
    std::string error;
};
SlotMapReading ParseSlotMap(const std::string& text);

// A location as a slot map or a command line writes it; nullopt for
// anything else.
std::optional<std::uint32_t> ParseSlotLocation(const std::string& text);

// The name of the slot at `location`, or nullopt when the map has none.
std::optional<std::string> SlotAt(const std::vector<FixtureSlot>& slots, std::uint32_t location);

// "0x" and the location's upper-case hexadecimal digits ("0x1121"), the
// name of a slot where no map names it.
std::string LocationText(std::uint32_t location);

}  // namespace kalvane
