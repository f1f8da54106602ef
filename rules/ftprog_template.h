// What an FT_PROG template (template_xml.h) gives the settings file: the
// keys it sets, the fields the tool cannot carry, and the templates it
// refuses. Pure functions; texts in the settings are code page 1250 bytes,
// texts of the template UTF-8.
//
// The fields carried, below the root FT_EEPROM:
//   Chip_Details/Type                                  the chip family (no key: it sets
//                                                      the Description's budget)
//   USB_Device_Descriptor/idVendor, idProduct          VID, PID (hex without 0x)
//   USB_Config_Descriptor/MaxPower                     MaxPower (mA)
//   USB_Config_Descriptor/bmAttributes/SelfPowered     SELFPOWERED     } in SpecialOptions,
//   USB_Config_Descriptor/bmAttributes/RemoteWakeupEnabled  NOREMOTEWAKEUP } whose other
//   USB_Config_Descriptor/IOpullDown                   PULLDOWNS       } items stay
//   USB_String_Descriptors/SerialNumber_Enabled        NOSERIALNUMBER  }
//   USB_String_Descriptors/Product_Description         Description
//   USB_String_Descriptors/SerialNumberPrefix          Prefix
// A field the template leaves out leaves its key as the file has it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ftdi/d2xx.h"
#include "rules/template_xml.h"

namespace kalvane {

// The keys of the settings file that a template may set, as the file holds
// them now (code page 1250); nullopt where the key is absent.
struct TemplateTargets {
    std::optional<std::string> prefix;
    std::optional<std::string> serialNumber;  // SN: the counter
    std::optional<std::string> vendorId;
    std::optional<std::string> productId;
    std::optional<std::string> description;
    std::optional<std::string> maxPower;
    std::optional<std::string> specialOptions;
    // The settings have a [Database] section: the series, with its prefix,
    // lives in the factory database, whatever SN holds.
    bool sharedSeries = false;
};

// One key the template sets.
struct TemplateSetting {
    std::string section;
    std::string key;
    std::optional<std::string> oldValue;  // code page 1250; nullopt: absent
    std::string newValue;                 // code page 1250
};

// A field of the template that no key carries, and why.
struct UncarriedField {
    enum class Reason {
        Manufacturer,   // the tool programs its own manufacturer
        CbusAndIo,      // CBUS and I/O pins
        DriveStrength,  // drive current, slew rate, Schmitt inputs
        ChipMode,       // the chip's mode: driver, interface, hardware options
        SetByTool,      // the serial number, USB version and the like: set by the tool
    };
    std::string path;
    std::string value;  // UTF-8
    Reason reason;
};

// Why a template is refused; nothing is set then.
struct TemplateRefusal {
    enum class Kind {
        UnknownChip,          // Chip_Details/Type missing or no family the tool knows
        BadId,                // idVendor or idProduct not 1 to 4 hex digits, or 0
        BadValue,             // MaxPower not a decimal number of mA up to 500; a flag not true or false
        TextNotSettings,      // a text that code page 1250 cannot hold, or with a control character
        DescriptionOverChip,  // the Description over the chip family's budget
        PrefixUnusable,       // a prefix that leaves no digit to the counter
        PrefixDiffers,        // a prefix other than the counter's, while SN holds a counter
    };
    Kind kind;
    std::string path;   // the template's field; empty for UnknownChip without a Type
    std::string value;  // the field's text, UTF-8
    // DescriptionOverChip: the Description's length and the family's
    // budget, in characters; PrefixDiffers: 0.
    std::size_t characters = 0;
    std::size_t limit = 0;
    // PrefixDiffers: the counter's prefix and SN (UTF-8).
    std::string counterPrefix;
    std::string counter;
};

struct TemplateImport {
    std::optional<TemplateRefusal> refusal;
    std::string chip;  // the family's name ("FT232R", "FT-X", ...); empty without one
    std::vector<TemplateSetting> settings;
    std::vector<UncarriedField> uncarried;
};

// The Description's budget on a chip family, in characters of code page
// 1250: the most that the family's EEPROM takes beside the tool's fixed
// manufacturer texts and the longest serial number.
std::size_t DescriptionBudget(FT_DEVICE type);

// The family that an FT_PROG chip type names ("FT232R", "FT X Series",
// "FT231X", "FT4232H" ...), matched without regard to case, blanks, "-"
// and "_"; nullopt for a type the tool does not know.
std::optional<FT_DEVICE> FamilyOfTemplateType(const std::string& type);

// What importing `fields` into settings that hold `targets` sets, and what
// it cannot carry; or the first refusal, in the order of the fields.
TemplateImport ImportTemplate(const std::vector<TemplateField>& fields, const TemplateTargets& targets);

// A name of the reason, for a jig: "manufacturer", "cbus-io",
// "drive-strength", "chip-mode", "set-by-tool".
const char* ReasonName(UncarriedField::Reason reason);

}  // namespace kalvane
