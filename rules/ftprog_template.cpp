/*
 * Turns the fields of a template into a list of settings changes, without writing any of them.
 * Importer first settles the chip family, because the Description's budget depends on it, then
 * takes the fields in order: each is either reported as uncarried or checked and converted. The
 * flag fields share one key, so they are gathered along the way and merged with the old option
 * list at the end. A refusal stops the run and drops the settings gathered so far.
 */
#include "rules/ftprog_template.h"

#include <cstdio>
#include <set>

#include "platform/code_page.h"
#include "rules/ascii_case.h"
#include "rules/chip_limits.h"
#include "rules/programming_record.h"
#include "rules/serial_number.h"
#include "rules/settings_rules.h"

namespace kalvane {

namespace {

// Paths are compared whole and with regard to case; one that differs in any letter is reported as
// uncarried, not refused.
constexpr char kTypePath[] = "Chip_Details/Type";
constexpr char kVendorIdPath[] = "USB_Device_Descriptor/idVendor";
constexpr char kProductIdPath[] = "USB_Device_Descriptor/idProduct";
constexpr char kMaxPowerPath[] = "USB_Config_Descriptor/MaxPower";
constexpr char kSelfPoweredPath[] = "USB_Config_Descriptor/bmAttributes/SelfPowered";
constexpr char kRemoteWakeupPath[] = "USB_Config_Descriptor/bmAttributes/RemoteWakeupEnabled";
constexpr char kPullDownPath[] = "USB_Config_Descriptor/IOpullDown";
constexpr char kSerialEnabledPath[] = "USB_String_Descriptors/SerialNumber_Enabled";
constexpr char kDescriptionPath[] = "USB_String_Descriptors/Product_Description";
constexpr char kPrefixPath[] = "USB_String_Descriptors/SerialNumberPrefix";

// The most a USB 2.0 device may draw from the bus.
constexpr unsigned kMaxPowerLimit = 500;

// The option flags a template decides, each by one field; the keyword that
// the template's value sets when it differs from the flag's default (false).
struct TemplateFlag {
    const char* path;
    bool OptionFlags::*flag;
    const char* keyword;
    bool keywordWhen;  // the field's value that the keyword stands for
};
// Two rows are inverted: RemoteWakeupEnabled "false" gives NOREMOTEWAKEUP, and "true" gives no
// keyword. IsCarried and Carry both find flags through this table, so a new flag needs only a row
// here.
constexpr TemplateFlag kTemplateFlags[] = {
    {kSelfPoweredPath, &OptionFlags::selfPowered, "SELFPOWERED", true},
    {kRemoteWakeupPath, &OptionFlags::noRemoteWakeup, "NOREMOTEWAKEUP", false},
    {kPullDownPath, &OptionFlags::pullDowns, "PULLDOWNS", true},
    {kSerialEnabledPath, &OptionFlags::noSerialNumber, "NOSERIALNUMBER", false},
};

const TemplateFlag* FlagOfPath(const std::string& path) {
    for (const TemplateFlag& flag : kTemplateFlags) {
        if (path == flag.path) return &flag;
    }
    return nullptr;
}

// Must agree with Carry, which takes a path it has no branch for as a flag's: a path added here
// without a branch there would dereference null.
bool IsCarried(const std::string& path) {
    for (const char* carried :
         {kTypePath, kVendorIdPath, kProductIdPath, kMaxPowerPath, kDescriptionPath, kPrefixPath}) {
        if (path == carried) return true;
    }
    return FlagOfPath(path) != nullptr;
}

// Whether the option-list item sets or clears `flag`: the item applied to
// flags all false and to flags all true changes it in one of them.
bool ItemDecides(const std::string& item, bool OptionFlags::*flag) {
    // Two trials are needed because a keyword that sets a flag shows only on the false one, and a
    // keyword that clears it only on the true one. An item that changes the flag in neither is
    // kept in the list.
    OptionFlags allFalse;
    // Needs one true for each member of OptionFlags: a member left out starts at its default, and
    // an item clearing it would go unnoticed.
    OptionFlags allTrue{true, true, true, true, true, true};
    ApplyOptionKeyword(item, allFalse);
    ApplyOptionKeyword(item, allTrue);
    return allFalse.*flag || !(allTrue.*flag);
}

// An option-list item written so that SplitOptionList gives it back.
std::string ListItem(const std::string& item) {
    // An empty item is quoted too, or it would vanish between two commas.
    bool plain = !item.empty();
    for (const char c : item) {
        if (c == ',' || c == '"' ||
            (static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32))
            plain = false;
    }
    if (plain) return item;
    std::string quoted = "\"";
    // A quote inside is doubled: the item A "B" becomes "A ""B""" in the list.
    for (const char c : item) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Takes any letter case but nothing else: "1", "yes" or a word with a blank around it gives
// nullopt, which Carry refuses as BadValue.
std::optional<bool> TemplateBoolean(const std::string& text) {
    const std::string word = ToLowerAscii(text);
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}

// idVendor or idProduct: 1 to 4 hex digits, without "0x", not 0.
std::optional<unsigned> TemplateId(const std::string& text) {
    // Four digits at most keep the value within 0xFFFF, the 16 bits of a USB ID.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        // "0403" runs through 0, 4, 0x40 and 0x403; "403" gives the same ID.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (value == 0) return std::nullopt;
    return value;
}

std::optional<unsigned> TemplateMilliamperes(const std::string& text) {
    // Three digits at most bound the sum at 999, so it cannot overflow before the limit is tested.
    // "0500" is refused for its length, while "0" passes.
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > kMaxPowerLimit) return std::nullopt;
    return value;
}

// The template's text in code page 1250, or nullopt when the code page
// lacks one of its characters or it holds a control character.
std::optional<std::string> SettingsText(const std::string& utf8) {
    const std::string cp1250 = platform::Utf8ToCp1250(utf8);
    // Converting back exposes a character the code page lacks: whatever took its place does not
    // turn into the original again.
    if (platform::Cp1250ToUtf8(cp1250) != utf8 || HasControlCharacter(cp1250)) return std::nullopt;
    return cp1250;
}

std::string HexId(unsigned value) {
    char text[8];
    // Padded to four digits, so 0x403 is written "0x0403": six characters and the ending zero fit
    // the buffer, as TemplateId lets no larger value through.
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// `word` must be in capitals, as the path is.
bool PathHas(const std::string& upperPath, const char* word) {
    return upperPath.find(word) != std::string::npos;
}

// The first match wins, and the narrow tests stand before the broad ones: a slew field below
// Hardware_Specific/IO_Pins is DriveStrength, though the two later tests would match it as well.
UncarriedField::Reason ReasonOf(const std::string& path) {
    const std::string upper = ToUpperAscii(path);
    const std::size_t slash = upper.rfind('/');
    const std::string leaf = slash == std::string::npos ? upper : upper.substr(slash + 1);
    // Compares the last element whole, so a longer name that merely begins with it is not taken
    // for the manufacturer.
    if (leaf == "MANUFACTURER") return UncarriedField::Reason::Manufacturer;
    // "Drive" of a pin group or HighDriveIOs, never the chip's driver.
    if ((PathHas(upper, "DRIVE") && !PathHas(upper, "DRIVER")) || PathHas(upper, "SLEW") ||
        PathHas(upper, "SCHMITT"))
        return UncarriedField::Reason::DriveStrength;
    if (PathHas(upper, "IO_PINS") || PathHas(upper, "CBUS") || PathHas(upper, "INVERT"))
        return UncarriedField::Reason::CbusAndIo;
    // Takes whatever is left under Hardware_Specific, so it has to follow the tests for pins and
    // drive.
    if (upper.rfind("HARDWARE_SPECIFIC/", 0) == 0 || PathHas(upper, "DRIVER") || PathHas(upper, "PORT_"))
        return UncarriedField::Reason::ChipMode;
    return UncarriedField::Reason::SetByTool;
}

TemplateRefusal Refusal(TemplateRefusal::Kind kind, const TemplateField& field) {
    TemplateRefusal refusal{};
    refusal.kind = kind;
    refusal.path = field.path;
    refusal.value = field.value;
    return refusal;
}

// Builds the import field by field; the first refusal ends it.
class Importer {
public:
    explicit Importer(const TemplateTargets& targets) : targets_(targets) {}

    // Meant for one call per Importer: the result and the gathered flags are not reset at the
    // start.
    TemplateImport Run(const std::vector<TemplateField>& fields) {
        const TemplateField* type = nullptr;
        for (const TemplateField& field : fields) {
            // Looks ahead for the type wherever it stands, since a Description may come before it.
            // A second Type is refused in the loop below as a repeated field.
            if (field.path == kTypePath && type == nullptr) type = &field;
        }
        const std::optional<FT_DEVICE> family = type ? FamilyOfTemplateType(type->value) : std::nullopt;
        if (!family) {
            // Without a Type the refusal names the Type path with an empty value. The field loop
            // has not run yet, so nothing is listed as uncarried.
            result_.refusal =
                Refusal(TemplateRefusal::Kind::UnknownChip, type ? *type : TemplateField{kTypePath, ""});
            return result_;
        }
        family_ = *family;
        // Dereferenced without a test: each family in FamilyOfTemplateType's table must have a row
        // in LimitsOfChip.
        result_.chip = LimitsOfChip(family_)->name;

        std::set<std::string> seen;
        for (const TemplateField& field : fields) {
            // Uncarried fields never end the import and may repeat; each occurrence is listed.
            if (!IsCarried(field.path)) {
                result_.uncarried.push_back({field.path, field.value, ReasonOf(field.path)});
                continue;
            }
            // A field given twice would leave which one counts to chance.
            if (!seen.insert(field.path).second) {
                Refuse(TemplateRefusal::Kind::BadValue, field);
                return result_;
            }
            if (!Carry(field)) return result_;
        }
        // A template without flag fields leaves SpecialOptions alone.
        if (!decided_.empty()) SetSpecialOptions();
        return result_;
    }

private:
    // Always false: the import ends with the refusal and sets nothing.
    bool Refuse(TemplateRefusal::Kind kind, const TemplateField& field) {
        result_.refusal = Refusal(kind, field);
        // Only the settings go; the chip's name and the uncarried fields listed so far stay in the
        // result.
        result_.settings.clear();
        return false;
    }

    void Set(const char* section, const char* key, const std::optional<std::string>& oldValue,
             const std::string& newValue) {
        // Recorded even when the new value equals the old one.
        result_.settings.push_back({section, key, oldValue, newValue});
    }

    // False after a refusal.
    bool Carry(const TemplateField& field) {
        using Kind = TemplateRefusal::Kind;
        // Run has already used the type, and no key holds it.
        if (field.path == kTypePath) return true;
        if (field.path == kVendorIdPath || field.path == kProductIdPath) {
            const std::optional<unsigned> id = TemplateId(field.value);
            if (!id) return Refuse(Kind::BadId, field);
            const bool vendor = field.path == kVendorIdPath;
            Set(settings::kUsbSection, vendor ? settings::kVendorIdKey : settings::kProductIdKey,
                vendor ? targets_.vendorId : targets_.productId, HexId(*id));
            return true;
        }
        if (field.path == kMaxPowerPath) {
            const std::optional<unsigned> milliamperes = TemplateMilliamperes(field.value);
            if (!milliamperes) return Refuse(Kind::BadValue, field);
            Set(settings::kUsbSection, settings::kMaxPowerKey, targets_.maxPower,
                std::to_string(*milliamperes));
            return true;
        }
        if (field.path == kDescriptionPath) return CarryDescription(field);
        if (field.path == kPrefixPath) return CarryPrefix(field);
        const TemplateFlag& flag = *FlagOfPath(field.path);
        const std::optional<bool> value = TemplateBoolean(field.value);
        if (!value) return Refuse(Kind::BadValue, field);
        // Noted whatever the value is: RemoteWakeupEnabled "true" adds no keyword, yet an old
        // NOREMOTEWAKEUP must still leave the list.
        decided_.push_back(flag.flag);
        if (*value == flag.keywordWhen) flagKeywords_.push_back(flag.keyword);
        return true;
    }

    bool CarryDescription(const TemplateField& field) {
        const std::optional<std::string> description = SettingsText(field.value);
        if (!description) return Refuse(TemplateRefusal::Kind::TextNotSettings, field);
        const std::size_t budget = DescriptionBudget(family_);
        // Counted after conversion, where each character is one byte: "Č" counts as 1 here but is
        // two bytes in the template's UTF-8. An empty Description passes.
        if (description->size() > budget) {
            // Refuse creates the refusal, so the two numbers can only be filled in after it.
            Refuse(TemplateRefusal::Kind::DescriptionOverChip, field);
            result_.refusal->characters = description->size();
            result_.refusal->limit = budget;
            return false;
        }
        Set(settings::kUsbSection, settings::kDescriptionKey, targets_.description, *description);
        return true;
    }

    bool CarryPrefix(const TemplateField& field) {
        const std::optional<std::string> prefix = SettingsText(field.value);
        if (!prefix) return Refuse(TemplateRefusal::Kind::TextNotSettings, field);
        // A prefix one character short of the full length still passes, leaving a single digit.
        if (prefix->size() >= kFullSerialLength) return Refuse(TemplateRefusal::Kind::PrefixUnusable, field);
        // The counter goes on with the prefix it was formed with: another
        // prefix would restart the series, or make SN unreadable. A series
        // in the factory database keeps its prefix there.
        const std::string counterPrefix = targets_.prefix.value_or(settings::kDefaultPrefix);
        const std::string counter = targets_.serialNumber.value_or("");
        // With SN empty and the series not shared, any prefix is accepted; otherwise only the
        // current one is.
        if (*prefix != counterPrefix && (!counter.empty() || targets_.sharedSeries)) {
            Refuse(TemplateRefusal::Kind::PrefixDiffers, field);
            result_.refusal->counterPrefix = platform::Cp1250ToUtf8(counterPrefix);
            result_.refusal->counter = platform::Cp1250ToUtf8(counter);
            return false;
        }
        Set(settings::kSerialSection, settings::kPrefixKey, targets_.prefix, *prefix);
        return true;
    }

    // The file's option list without the items of the flags the template
    // decides, followed by the template's keywords.
    void SetSpecialOptions() {
        std::string list;
        // value_or returns a temporary, which this reference keeps alive to the end of the
        // function.
        const std::string& old = targets_.specialOptions.value_or("");
        for (const std::string& item : SplitOptionList(old)) {
            bool decided = false;
            for (bool OptionFlags::*flag : decided_) decided = decided || ItemDecides(item, flag);
            // With SelfPowered and RemoteWakeupEnabled both "true", an old list
            // "NOREMOTEWAKEUP,PULLDOWNS" loses its first item, keeps the second and ends as
            // "PULLDOWNS,SELFPOWERED".
            if (!decided) list += (list.empty() ? "" : ",") + ListItem(item);
        }
        for (const char* keyword : flagKeywords_) list += (list.empty() ? "" : ",") + std::string(keyword);
        // The list may come out empty; the key is then set to the empty text, not removed.
        Set(settings::kUsbSection, settings::kSpecialOptionsKey, targets_.specialOptions, list);
    }

    // A reference, so the caller's targets must outlive the Importer.
    const TemplateTargets& targets_;
    FT_DEVICE family_ = FT_DEVICE_UNKNOWN;
    TemplateImport result_;
    // One entry for each flag field met; flagKeywords_ grows only for those whose value calls for
    // the keyword.
    std::vector<bool OptionFlags::*> decided_;
    std::vector<const char*> flagKeywords_;
};

}  // namespace

std::size_t DescriptionBudget(FT_DEVICE type) {
    // The longest Description whose record the family's own limits
    // (chip_limits.h) take, beside the longest serial number.
    std::string serial(kFullSerialLength, '0');
    // Stays 0 when even a single character is refused.
    std::size_t budget = 0;
    // Stopping at the first refusal is enough, as a longer Description only adds to the sums that
    // RefusalOnChip tests. The fixed manufacturer text counts toward the same 40 characters, so it
    // lowers the result.
    for (std::size_t length = 1; length <= kManufacturerAndDescription; ++length) {
        std::string description(length, 'D');
        // FT_PROGRAM_DATA holds plain char pointers and owns no text, so both strings have to live
        // until the check is done.
        const FT_PROGRAM_DATA record =
            MakeProgrammingRecord(DeviceSettings{}, description.data(), serial.data());
        // FT_OK rules out the blank-EEPROM refusal, leaving only the length limits to end the
        // loop.
        if (RefusalOnChip(record, type, FT_OK)) break;
        budget = length;
    }
    return budget;
}

std::optional<FT_DEVICE> FamilyOfTemplateType(const std::string& type) {
    std::string name;
    for (const char c : ToUpperAscii(type)) {
        // "FT X Series" becomes FTXSERIES and "ft-231x" becomes FT231X before the lookup.
        if (c != ' ' && c != '-' && c != '_') name += c;
    }
    struct Part {
        const char* name;
        FT_DEVICE family;
    };
    // Names are stored in capitals without separators, or they could never match.
    static const Part kParts[] = {
        {"FT232R", FT_DEVICE_232R},     {"FT232RL", FT_DEVICE_232R},       {"FT232RQ", FT_DEVICE_232R},
        {"FT245R", FT_DEVICE_232R},     {"FT245RL", FT_DEVICE_232R},       {"FT245RQ", FT_DEVICE_232R},
        {"FTX", FT_DEVICE_X_SERIES},    {"FTXSERIES", FT_DEVICE_X_SERIES}, {"FT200XD", FT_DEVICE_X_SERIES},
        {"FT201X", FT_DEVICE_X_SERIES}, {"FT220X", FT_DEVICE_X_SERIES},    {"FT221X", FT_DEVICE_X_SERIES},
        {"FT230X", FT_DEVICE_X_SERIES}, {"FT231X", FT_DEVICE_X_SERIES},    {"FT234XD", FT_DEVICE_X_SERIES},
        {"FT240X", FT_DEVICE_X_SERIES}, {"FT2232H", FT_DEVICE_2232H},      {"FT2232HL", FT_DEVICE_2232H},
        {"FT2232HQ", FT_DEVICE_2232H},  {"FT4232H", FT_DEVICE_4232H},      {"FT4232HL", FT_DEVICE_4232H},
        {"FT4232HQ", FT_DEVICE_4232H},  {"FT232H", FT_DEVICE_232H},        {"FT232HL", FT_DEVICE_232H},
        {"FT232HQ", FT_DEVICE_232H},    {"FT2232C", FT_DEVICE_2232C},      {"FT2232D", FT_DEVICE_2232C},
        {"FT232B", FT_DEVICE_BM},       {"FT232BM", FT_DEVICE_BM},         {"FT232BL", FT_DEVICE_BM},
        {"FT245BM", FT_DEVICE_BM},      {"FT245BL", FT_DEVICE_BM},
    };
    for (const Part& part : kParts) {
        // The whole name must match, so each package variant needs its own row: a bare "FT232"
        // finds no family.
        if (name == part.name) return part.family;
    }
    return std::nullopt;
}

TemplateImport ImportTemplate(const std::vector<TemplateField>& fields, const TemplateTargets& targets) {
    // A fresh Importer for each call keeps one import's flags and settings out of the next.
    return Importer(targets).Run(fields);
}

const char* ReasonName(UncarriedField::Reason reason) {
    // Without a default case, a compiler can warn when a new Reason has no name; the return below
    // the switch covers a value outside the enum.
    switch (reason) {
        case UncarriedField::Reason::Manufacturer:
            return "manufacturer";
        case UncarriedField::Reason::CbusAndIo:
            return "cbus-io";
        case UncarriedField::Reason::DriveStrength:
            return "drive-strength";
        case UncarriedField::Reason::ChipMode:
            return "chip-mode";
        case UncarriedField::Reason::SetByTool:
            return "set-by-tool";
    }
    return "set-by-tool";
}

}  // namespace kalvane
