// MD5 message digest as RFC 1321 defines it, over a caller-owned context:
// MD5Init, any number of MD5Update calls, then MD5Final. MD5Buffer digests
// one buffer in a single call. The unit keeps no global state; calls on
// different contexts are independent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kalvane {

struct TMD5Context {
    std::uint32_t State[4];   // chaining words A, B, C, D
    std::uint32_t Count[2];   // number of message bits fed so far, low word first
    std::uint8_t Buffer[64];  // bytes of the block not yet complete
};

// Starts a digest: Count := 0, State := RFC 1321's initial words.
void MD5Init(TMD5Context& context);

// Feeds `length` bytes at `data` (which may be null when `length` is 0).
// May be called any number of times after MD5Init.
void MD5Update(TMD5Context& context, const void* data, std::uint32_t length);

// Appends the padding and the bit length, writes the 16-byte digest and then
// overwrites the whole context with zeros.
void MD5Final(std::uint8_t (&digest)[16], TMD5Context& context);

// The digest of one buffer into `digest`, an array of `digestElements`
// bytes. Writes only when `digestElements` is exactly 16; with any other
// count it returns at once and leaves the array untouched.
void MD5Buffer(const void* data, std::uint32_t length, std::uint8_t* digest, std::size_t digestElements);

template <std::size_t N>
void MD5Buffer(const void* data, std::uint32_t length, std::uint8_t (&digest)[N]) {
    MD5Buffer(data, length, digest, N);
}

template <std::size_t N>
void MD5Buffer(const void* data, std::uint32_t length, std::array<std::uint8_t, N>& digest) {
    MD5Buffer(data, length, digest.data(), N);
}

}  // namespace kalvane
