// The later chip families as both libraries' tests program them: one table
// of families and one of refusals for the bench's library and for the
// libftdi1-based one on the emulated chip, so that the two answer alike. Each
// test starts from a memory whose every byte is a pattern (the chip's own
// configuration, a customer's user area) with a maker's identity programmed
// over it, programs the tool's record, and checks the shared fields, the
// status and figure of FT_EE_UASize, and that every byte programming does
// not own kept its value; a refusal must leave the memory byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "eeprom/chip_family.h"
#include "eeprom/family_image.h"
#include "ftdi/d2xx.h"

namespace family_cases {

struct FamilyCase {
    const char* name;
    FT_DEVICE type;
    unsigned eepromWords;  // of an external EEPROM (0: none fitted); the family's own otherwise
    FT_STATUS userAreaStatus;
    DWORD userAreaSize;  // for the Record below, when FT_OK
};

inline std::ostream& operator<<(std::ostream& out, const FamilyCase& c) {
    return out << c.name;
}

inline const eeprom::ChipFamily& FamilyOf(FT_DEVICE type) {
    return *eeprom::FamilyOfType(type);
}

// The image bytes the codec reads of a memory of `words` words.
inline std::size_t ImageBytes(unsigned words) {
    return words > 128 ? 256 : 2 * std::size_t{words};
}

// A chip as it might leave its board maker: every byte a pattern (its own
// configuration, its user area), a maker's identity programmed over it; the
// whole memory of `eepromWords` words.
inline eeprom::FamilyImage InitialMemory(FT_DEVICE type, unsigned eepromWords) {
    if (eepromWords == 0) return {};
    eeprom::FamilyImage memory(2 * std::size_t{eepromWords});
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(0x5A ^ (i * 11));
    eeprom::EepromContents factory;
    factory.vendorId = 0x0403;
    factory.productId = FamilyOf(type).productId;
    factory.manufacturer = "FTDI";
    factory.description = "Board maker's description";
    factory.serialNumber = "FT654321";
    factory.maxPowerMilliamps = 90;
    factory.serialNumberEnabled = true;
    const auto imageEnd = memory.begin() + static_cast<std::ptrdiff_t>(ImageBytes(eepromWords));
    const eeprom::FamilyImage image =
        eeprom::ProgramFamilyImage(FamilyOf(type), eeprom::FamilyImage(memory.begin(), imageEnd), factory);
    std::copy(image.begin(), image.end(), memory.begin());
    return memory;
}

// The tool's Version 2 record with texts of its own, and an FT232R CBUS
// code that must never reach another family.
struct Record {
    std::string manufacturer = "VORT";
    std::string manufacturerId = "J2";
    std::string description = "Line product";
    std::string serialNumber = "J2000042";
    FT_PROGRAM_DATA data{};

    explicit Record(std::uint16_t productId) {
        data.Signature2 = 0xFFFFFFFF;
        data.Version = 2;
        data.VendorId = 0x0403;
        data.ProductId = productId;
        data.MaxPower = 300;
        data.SelfPowered = 1;
        data.RemoteWakeup = 0;
        data.PullDownEnable = 0xFF;
        data.SerNumEnable = 0xFF;
        data.Cbus0 = 0x0F;
        Point();
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    void Point() {
        data.Manufacturer = manufacturer.data();
        data.ManufacturerId = manufacturerId.data();
        data.Description = description.data();
        data.SerialNumber = serialNumber.data();
    }
};

// AN_121's user-area size for the Record's texts.
constexpr DWORD kAn121 = 2 * (48 - (4 + 2 + 12 + 8));

inline const FamilyCase kFamilyCases[] = {
    {"FTX", FT_DEVICE_X_SERIES, 128, FT_NOT_SUPPORTED, 0},
    {"FT232H93C56", FT_DEVICE_232H, 128, FT_NOT_SUPPORTED, 0},
    {"FT2232H93C46", FT_DEVICE_2232H, 64, FT_OK, kAn121},
    {"FT2232H93C56", FT_DEVICE_2232H, 128, FT_OK, kAn121 + 128},
    {"FT4232H93C66", FT_DEVICE_4232H, 256, FT_OK, kAn121 + 128},
};

// The bytes programming owns in an image of `bytes` whose three strings
// have `characters` in all: the shared fields' bytes, the strings written
// and the checksum.
inline std::set<std::size_t> OwnedBytes(const eeprom::ChipFamily& family, std::size_t bytes,
                                        std::size_t characters) {
    std::set<std::size_t> owned = {0x02, 0x03, 0x04, 0x05, 0x08, 0x09,      0x0A,     0x0E,
                                   0x0F, 0x10, 0x11, 0x12, 0x13, bytes - 2, bytes - 1};
    const std::size_t first = family.firstStringPointer & (bytes - 1);
    for (std::size_t i = first; i < first + 6 + 2 * characters; ++i) owned.insert(i);
    return owned;
}

// The same for the Record's texts.
inline std::set<std::size_t> OwnedBytes(const eeprom::ChipFamily& family, std::size_t bytes,
                                        const Record& r) {
    return OwnedBytes(family, bytes, r.manufacturer.size() + r.description.size() + r.serialNumber.size());
}

// The words of an image in which `after` differs from `before`, as byte
// offsets in the order the libraries write single words: ascending, the
// checksum word last.
inline std::vector<std::size_t> DifferingWords(const eeprom::FamilyImage& before,
                                               const eeprom::FamilyImage& after) {
    const auto differs = [&](std::size_t at) {
        return before[at] != after[at] || before[at + 1] != after[at + 1];
    };
    std::vector<std::size_t> words;
    const std::size_t checksum = before.size() - 2;
    for (std::size_t at = 0; at < checksum; at += 2) {
        if (differs(at)) words.push_back(at);
    }
    if (differs(checksum)) words.push_back(checksum);
    return words;
}

// What a programming of `after` over `before` cut short after `written`
// words leaves: `before` with those words of `after`.
inline eeprom::FamilyImage CutShort(const eeprom::FamilyImage& before, const eeprom::FamilyImage& after,
                                    std::size_t written) {
    eeprom::FamilyImage image = before;
    const std::vector<std::size_t> words = DifferingWords(before, after);
    for (std::size_t i = 0; i < written && i < words.size(); ++i) {
        image[words[i]] = after[words[i]];
        image[words[i] + 1] = after[words[i] + 1];
    }
    return image;
}

struct RefusalCase {
    const char* name;
    FT_DEVICE type;
    unsigned eepromWords;
    enum { Valid, Blank, Erased } memory;
    std::size_t descriptionLength;
    FT_STATUS status;
    std::size_t serialNumberLength = 8;
};

inline std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

// The memory a refusal case starts from.
inline eeprom::FamilyImage RefusalMemory(const RefusalCase& c) {
    eeprom::FamilyImage memory = InitialMemory(c.type, c.eepromWords);
    if (c.memory == RefusalCase::Blank) std::fill(memory.begin(), memory.end(), 0xFF);
    if (c.memory == RefusalCase::Erased) std::fill(memory.begin(), memory.end(), 0x00);
    return memory;
}

inline const RefusalCase kRefusalCases[] = {
    {"BlankExternalEeprom", FT_DEVICE_2232H, 64, RefusalCase::Blank, 4, FT_EEPROM_NOT_PROGRAMMED},
    {"ErasedExternalEeprom", FT_DEVICE_4232H, 128, RefusalCase::Erased, 4, FT_EEPROM_NOT_PROGRAMMED},
    {"NoEepromFitted", FT_DEVICE_232H, 0, RefusalCase::Blank, 4, FT_EEPROM_NOT_PRESENT},
    {"ManufacturerAndDescriptionOver40", FT_DEVICE_X_SERIES, 128, RefusalCase::Valid, 37,
     FT_INVALID_PARAMETER},
    {"StringsOverTheFtxArea", FT_DEVICE_X_SERIES, 128, RefusalCase::Valid, 30, FT_OTHER_ERROR},
    {"SerialOver14OnADualChip", FT_DEVICE_2232H, 128, RefusalCase::Valid, 4, FT_INVALID_PARAMETER, 15},
};

// The Record a refusal case programs.
inline void SetRefusedTexts(const RefusalCase& c, Record& record) {
    record.description.assign(c.descriptionLength, 'd');
    record.serialNumber.assign(c.serialNumberLength, '7');
    record.Point();
}

}  // namespace family_cases
