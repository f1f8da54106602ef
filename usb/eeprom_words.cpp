#include "eeprom_words.h"

namespace {

using ftdi_bench::EepromImage;

constexpr unsigned kChecksumWord = kUserAreaWords - 1;

std::uint16_t WordAt(const EepromImage& image, std::size_t address) {
    return static_cast<std::uint16_t>(image[2 * address] | image[2 * address + 1] << 8);
}

}  // namespace

FT_STATUS ReadUserArea(EepromWords& chip, EepromImage& image) {
    for (unsigned address = 0; address < kUserAreaWords; ++address) {
        std::uint16_t value = 0;
        if (const FT_STATUS status = chip.ReadWord(address, value); status != FT_OK) return status;
        const std::size_t at = 2 * static_cast<std::size_t>(address);
        image[at] = static_cast<std::uint8_t>(value & 0xFF);
        image[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return FT_OK;
}

std::vector<unsigned> DifferingWords(const EepromImage& current, const EepromImage& wanted) {
    std::vector<unsigned> addresses;
    for (unsigned address = 0; address < kChecksumWord; ++address) {
        if (WordAt(current, address) != WordAt(wanted, address)) addresses.push_back(address);
    }
    if (WordAt(current, kChecksumWord) != WordAt(wanted, kChecksumWord)) addresses.push_back(kChecksumWord);
    return addresses;
}

FT_STATUS WriteAndVerify(EepromWords& chip, const EepromImage& current, const EepromImage& wanted) {
    const std::vector<unsigned> addresses = DifferingWords(current, wanted);
    if (addresses.empty()) return FT_OK;
    if (const FT_STATUS status = chip.PrepareWrites(); status != FT_OK) return status;
    for (const unsigned address : addresses) {
        if (const FT_STATUS status = chip.WriteWord(address, WordAt(wanted, address)); status != FT_OK) {
            return status;
        }
    }
    for (const unsigned address : addresses) {
        std::uint16_t value = 0;
        if (const FT_STATUS status = chip.ReadWord(address, value); status != FT_OK) return status;
        if (value != WordAt(wanted, address)) return FT_EEPROM_WRITE_FAILED;
    }
    return FT_OK;
}
