/*
 * Builds the programming record for the given texts, has RefusalOnChip judge it, and turns a
 * refusal into a notice carrying the measured and permitted character counts.
 */
#include "app/chip_refusal.h"

#include "rules/chip_limits.h"

namespace kalvane {

std::optional<Message> ChipRefusalMessage(const DeviceSettings& settings, const std::string& description,
                                          const std::string& serial, FT_DEVICE type, FT_STATUS eepromRead) {
    // MakeProgrammingRecord is given writable char pointers, so it gets copies; they must stay
    // alive and unresized until RefusalOnChip has read the record.
    std::string sentDescription = description;
    std::string sentSerial = serial;
    const FT_PROGRAM_DATA record = MakeProgrammingRecord(settings, sentDescription.data(), sentSerial.data());
    const std::optional<ChipRefusal> refusal = RefusalOnChip(record, type, eepromRead);
    if (!refusal) return std::nullopt;
    const ChipLimits* chip = LimitsOfChip(type);
    // A type without an entry in the limits gives a null pointer, and the notice then shows an
    // empty chip name.
    const std::string name = chip != nullptr ? chip->name : "";
    const std::string characters = std::to_string(refusal->characters);
    const std::string limit = std::to_string(refusal->limit);
    switch (refusal->kind) {
        case ChipRefusal::Kind::ManufacturerAndDescription:
            return Message{Notice::TextsOver40, {characters, limit}};
        case ChipRefusal::Kind::SerialNumber:
            return Message{Notice::SerialOverChip, {name, characters, limit}};
        case ChipRefusal::Kind::Strings:
            return Message{Notice::TextsOverChip, {name, characters, limit}};
        // Leaves the switch for the final return, so every path past it yields a message.
        case ChipRefusal::Kind::EepromBlank:
            break;
    }
    return Message{Notice::EepromBlank, {name}};
}

}  // namespace kalvane
