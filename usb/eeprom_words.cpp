#include "eeprom_words.h"

namespace {

using ftdi_bench::EepromImage;

constexpr unsigned kChecksumPair = kUserAreaWords - 2;

std::uint16_t WordAt(const EepromImage& image, std::size_t address) {
    return static_cast<std::uint16_t>(image[2 * address] | image[2 * address + 1] << 8);
}

bool PairDiffers(const EepromImage& current, const EepromImage& wanted, unsigned even) {
    return WordAt(current, even) != WordAt(wanted, even) ||
           WordAt(current, even + 1) != WordAt(wanted, even + 1);
}

FT_STATUS WritePairs(EepromWords& chip, const EepromImage& wanted, const std::vector<unsigned>& pairs) {
    for (const unsigned even : pairs) {
        for (const unsigned address : {even, even + 1}) {
            if (const FT_STATUS status = chip.WriteWord(address, WordAt(wanted, address)); status != FT_OK) {
                return status;
            }
        }
    }
    return FT_OK;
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

std::vector<unsigned> DifferingPairs(const EepromImage& current, const EepromImage& wanted) {
    std::vector<unsigned> pairs;
    for (unsigned even = 0; even < kChecksumPair; even += 2) {
        if (PairDiffers(current, wanted, even)) pairs.push_back(even);
    }
    if (PairDiffers(current, wanted, kChecksumPair)) pairs.push_back(kChecksumPair);
    return pairs;
}

FT_STATUS WriteAndVerify(EepromWords& chip, const EepromImage& current, const EepromImage& wanted) {
    const std::vector<unsigned> pairs = DifferingPairs(current, wanted);
    if (pairs.empty()) return FT_OK;
    FT_STATUS status = chip.PrepareWrites();
    if (status == FT_OK) status = WritePairs(chip, wanted, pairs);
    // The latency goes back even after a failure, unless the chip is gone.
    const FT_STATUS finished = chip.FinishWrites();
    if (status != FT_OK) return status;
    if (finished != FT_OK) return finished;
    for (const unsigned even : pairs) {
        for (const unsigned address : {even, even + 1}) {
            std::uint16_t value = 0;
            if (const FT_STATUS read = chip.ReadWord(address, value); read != FT_OK) return read;
            if (value != WordAt(wanted, address)) return FT_EEPROM_WRITE_FAILED;
        }
    }
    return FT_OK;
}
