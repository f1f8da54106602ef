#include "app/no_serials.h"

namespace kalvane {

std::optional<Message> NoSerials::RefuseChip(const std::string& chipIdText) const {
    // Without serial numbers the chip ID tells the board just programmed
    // from the next one.
    if (chipIdText.empty() || chipIdText != lastChipId_) return std::nullopt;
    return Message{Notice::ChipAlreadyProgrammed, {chipIdText.substr(1)}};
}

std::optional<Message> NoSerials::Record(const SerialUse& use) {
    if (use.programmed) lastChipId_ = use.chipIdText;
    return std::nullopt;
}

}  // namespace kalvane
