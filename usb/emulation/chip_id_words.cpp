#include "chip_id_words.h"

#include <array>

namespace {

constexpr std::uint32_t kChipIdMask = 0xA5F0F7D1u;

constexpr std::uint8_t PermuteBits(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v & 1) << 1) | ((v & 2) << 5) | ((v & 4) >> 2) | ((v & 8) << 4) |
                                     ((v & 16) >> 1) | ((v & 32) >> 1) | ((v & 64) >> 4) | ((v & 128) >> 2));
}

constexpr std::array<std::uint8_t, 256> InversePermutation() {
    std::array<std::uint8_t, 256> inverse{};
    for (unsigned v = 0; v < 256; ++v)
        inverse[PermuteBits(static_cast<std::uint8_t>(v))] = static_cast<std::uint8_t>(v);
    return inverse;
}

std::uint16_t SwapBytes(std::uint16_t w) {
    return static_cast<std::uint16_t>(w << 8 | w >> 8);
}

template <typename ByteMap>
std::uint32_t MapBytes(std::uint32_t x, ByteMap map) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        result |= static_cast<std::uint32_t>(map(static_cast<std::uint8_t>(x >> shift))) << shift;
    }
    return result;
}

}  // namespace

std::pair<std::uint16_t, std::uint16_t> WordsForChipId(std::uint32_t chipId) {
    static constexpr std::array<std::uint8_t, 256> inverse = InversePermutation();
    const std::uint32_t joined = MapBytes(chipId ^ kChipIdMask, [](std::uint8_t b) { return inverse[b]; });
    return {SwapBytes(static_cast<std::uint16_t>(joined >> 16)),
            SwapBytes(static_cast<std::uint16_t>(joined))};
}
