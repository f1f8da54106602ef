#include "eeprom_words.h"

#include <algorithm>

namespace {

using eeprom::ChipFamily;
using eeprom::FamilyImage;

// The words of a 93C56 or 93C66 that FTDI's chips use, and of a 93C46.
constexpr unsigned kLargeEepromWords = 128;
constexpr unsigned kSmallEepromWords = 64;

std::uint16_t WordAt(const FamilyImage& image, unsigned address) {
    const std::size_t at = 2 * std::size_t{address};
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

unsigned UnitWords(const ChipFamily& family) {
    return family.writeRule == eeprom::WriteRule::Pairs ? 2 : 1;
}

bool ReadOnly(const ChipFamily& family, unsigned address) {
    return std::any_of(family.readOnly.begin(), family.readOnly.end(),
                       [address](const eeprom::WordRange& range) {
                           return address >= range.first && address <= range.last;
                       });
}

bool UnitDiffers(const FamilyImage& current, const FamilyImage& wanted, unsigned first, unsigned words) {
    for (unsigned address = first; address < first + words; ++address) {
        if (WordAt(current, address) != WordAt(wanted, address)) return true;
    }
    return false;
}

FT_STATUS WriteUnits(EepromWords& chip, const FamilyImage& wanted, const std::vector<unsigned>& units,
                     unsigned words) {
    for (const unsigned first : units) {
        for (unsigned address = first; address < first + words; ++address) {
            if (const FT_STATUS status = chip.WriteWord(address, WordAt(wanted, address)); status != FT_OK) {
                return status;
            }
        }
    }
    return FT_OK;
}

FT_STATUS ReadWords(EepromWords& chip, unsigned words, FamilyImage& image) {
    image.assign(2 * std::size_t{words}, 0);
    for (unsigned address = 0; address < words; ++address) {
        std::uint16_t value = 0;
        if (const FT_STATUS status = chip.ReadWord(address, value); status != FT_OK) return status;
        image[2 * std::size_t{address}] = static_cast<std::uint8_t>(value & 0xFF);
        image[2 * std::size_t{address} + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return FT_OK;
}

}  // namespace

FT_STATUS ReadChipImage(EepromWords& chip, const ChipFamily& family, FamilyImage& image) {
    if (family.storage != eeprom::Storage::External) return ReadWords(chip, family.words, image);
    if (const FT_STATUS status = ReadWords(chip, kLargeEepromWords, image); status != FT_OK) return status;
    const auto half = image.begin() + 2 * std::size_t{kSmallEepromWords};
    if (std::equal(image.begin(), half, half)) image.erase(half, image.end());
    return FT_OK;
}

std::vector<unsigned> DifferingUnits(const ChipFamily& family, const FamilyImage& current,
                                     const FamilyImage& wanted) {
    const unsigned words = UnitWords(family);
    const auto total = static_cast<unsigned>(wanted.size() / 2);
    const unsigned checksumUnit = total - words;
    std::vector<unsigned> units;
    for (unsigned first = 0; first < checksumUnit; first += words) {
        if (!ReadOnly(family, first) && UnitDiffers(current, wanted, first, words)) units.push_back(first);
    }
    if (UnitDiffers(current, wanted, checksumUnit, words)) units.push_back(checksumUnit);
    return units;
}

FT_STATUS WriteAndVerify(EepromWords& chip, const ChipFamily& family, const FamilyImage& current,
                         const FamilyImage& wanted) {
    const std::vector<unsigned> units = DifferingUnits(family, current, wanted);
    if (units.empty()) return FT_OK;
    const unsigned words = UnitWords(family);
    FT_STATUS status = chip.PrepareWrites();
    if (status == FT_OK) status = WriteUnits(chip, wanted, units, words);
    // The latency goes back even after a failure, unless the chip is gone.
    const FT_STATUS finished = chip.FinishWrites();
    if (status != FT_OK) return status;
    if (finished != FT_OK) return finished;
    for (const unsigned first : units) {
        for (unsigned address = first; address < first + words; ++address) {
            std::uint16_t value = 0;
            if (const FT_STATUS read = chip.ReadWord(address, value); read != FT_OK) return read;
            if (value != WordAt(wanted, address)) return FT_EEPROM_WRITE_FAILED;
        }
    }
    return FT_OK;
}

FT_STATUS ProbeEepromFitted(EepromWords& chip, const FamilyImage& image, bool& fitted) {
    constexpr std::uint16_t kProbe = 0x0000;
    const auto last = static_cast<unsigned>(image.size() / 2 - 1);
    std::uint16_t value = 0xFFFF;
    FT_STATUS status = chip.PrepareWrites();
    if (status == FT_OK) status = chip.WriteWord(last, kProbe);
    if (status == FT_OK) status = chip.ReadWord(last, value);
    if (status == FT_OK) status = chip.WriteWord(last, 0xFFFF);
    const FT_STATUS finished = chip.FinishWrites();
    fitted = value == kProbe;
    return status != FT_OK ? status : finished;
}
