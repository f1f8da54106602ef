// The box for what the board's chip will not take, found before "SaveInfo()"
// reserves a serial, so that no serial is used up on it.
#pragma once

#include <optional>
#include <string>

#include "app/notices.h"
#include "ftdi/d2xx.h"
#include "rules/programming_record.h"

namespace kalvane {

// The refusal (RefusalOnChip) of the record that MakeProgrammingRecord
// forms from `settings`, `description` and `serial` (code page 1250; the
// empty serial without serial numbers), on a board of `type` whose FT_EE_Read
// gave `eepromRead`; nullopt when nothing stands against programming it.
std::optional<Message> ChipRefusalMessage(const DeviceSettings& settings, const std::string& description,
                                          const std::string& serial, FT_DEVICE type, FT_STATUS eepromRead);

}  // namespace kalvane
