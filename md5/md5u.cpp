#include "md5/md5u.h"

#include <cstring>

namespace kalvane {

namespace {

constexpr std::uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr std::uint32_t kBlockSize = 64;
constexpr std::uint32_t kLengthOffset = 56;  // where the bit length starts in the last block

// Overwrites `count` items with zeros through volatile stores, which the
// optimiser may not drop even though the items are not read again.
template <typename T>
void Wipe(T* items, std::size_t count) {
    volatile T* target = items;
    for (std::size_t i = 0; i < count; ++i) target[i] = 0;
}

inline std::uint32_t RotateLeft(std::uint32_t value, int shift) {
    return (value << shift) | (value >> (32 - shift));
}

// The four step kinds of RFC 1321. Each one adds the message word and the
// constant to `a` first, so that only the auxiliary function of the newest
// word `b` stays on the chain of dependent operations. F and G are written
// in equivalent forms that need fewer operations after `b` is known:
// F = (b & c) | (~b & d) = ((c ^ d) & b) ^ d, and G's two terms never share
// a set bit, so the one that does not involve `b` is added early.
inline std::uint32_t StepF(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                           std::uint32_t x, std::uint32_t k, int s) {
    a += x + k;
    a += ((c ^ d) & b) ^ d;
    return RotateLeft(a, s) + b;
}

inline std::uint32_t StepG(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                           std::uint32_t x, std::uint32_t k, int s) {
    a += x + k;
    a += ~d & c;
    a += d & b;
    return RotateLeft(a, s) + b;
}

inline std::uint32_t StepH(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                           std::uint32_t x, std::uint32_t k, int s) {
    a += x + k;
    a += (c ^ d) ^ b;
    return RotateLeft(a, s) + b;
}

inline std::uint32_t StepI(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                           std::uint32_t x, std::uint32_t k, int s) {
    a += x + k;
    a += (b | ~d) ^ c;
    return RotateLeft(a, s) + b;
}

inline std::uint32_t DecodeWord(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

inline void EncodeWord(std::uint32_t word, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(word);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
    bytes[2] = static_cast<std::uint8_t>(word >> 16);
    bytes[3] = static_cast<std::uint8_t>(word >> 24);
}

// Runs the block transform over `blockCount` consecutive 64-byte blocks,
// keeping the chaining words in locals between blocks. The decoded message
// words are zeroed before returning.
void TransformBlocks(std::uint32_t (&state)[4], const std::uint8_t* blocks, std::size_t blockCount) {
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    std::uint32_t x[16];
    for (; blockCount > 0; --blockCount, blocks += kBlockSize) {
        for (std::size_t i = 0; i < 16; ++i) x[i] = DecodeWord(blocks + 4 * i);
        const std::uint32_t aa = a;
        const std::uint32_t bb = b;
        const std::uint32_t cc = c;
        const std::uint32_t dd = d;

        // Round 1.
        a = StepF(a, b, c, d, x[0], 0xd76aa478, 7);
        d = StepF(d, a, b, c, x[1], 0xe8c7b756, 12);
        c = StepF(c, d, a, b, x[2], 0x242070db, 17);
        b = StepF(b, c, d, a, x[3], 0xc1bdceee, 22);
        a = StepF(a, b, c, d, x[4], 0xf57c0faf, 7);
        d = StepF(d, a, b, c, x[5], 0x4787c62a, 12);
        c = StepF(c, d, a, b, x[6], 0xa8304613, 17);
        b = StepF(b, c, d, a, x[7], 0xfd469501, 22);
        a = StepF(a, b, c, d, x[8], 0x698098d8, 7);
        d = StepF(d, a, b, c, x[9], 0x8b44f7af, 12);
        c = StepF(c, d, a, b, x[10], 0xffff5bb1, 17);
        b = StepF(b, c, d, a, x[11], 0x895cd7be, 22);
        a = StepF(a, b, c, d, x[12], 0x6b901122, 7);
        d = StepF(d, a, b, c, x[13], 0xfd987193, 12);
        c = StepF(c, d, a, b, x[14], 0xa679438e, 17);
        b = StepF(b, c, d, a, x[15], 0x49b40821, 22);

        // Round 2.
        a = StepG(a, b, c, d, x[1], 0xf61e2562, 5);
        d = StepG(d, a, b, c, x[6], 0xc040b340, 9);
        c = StepG(c, d, a, b, x[11], 0x265e5a51, 14);
        b = StepG(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        a = StepG(a, b, c, d, x[5], 0xd62f105d, 5);
        d = StepG(d, a, b, c, x[10], 0x02441453, 9);
        c = StepG(c, d, a, b, x[15], 0xd8a1e681, 14);
        b = StepG(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        a = StepG(a, b, c, d, x[9], 0x21e1cde6, 5);
        d = StepG(d, a, b, c, x[14], 0xc33707d6, 9);
        c = StepG(c, d, a, b, x[3], 0xf4d50d87, 14);
        b = StepG(b, c, d, a, x[8], 0x455a14ed, 20);
        a = StepG(a, b, c, d, x[13], 0xa9e3e905, 5);
        d = StepG(d, a, b, c, x[2], 0xfcefa3f8, 9);
        c = StepG(c, d, a, b, x[7], 0x676f02d9, 14);
        b = StepG(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // Round 3.
        a = StepH(a, b, c, d, x[5], 0xfffa3942, 4);
        d = StepH(d, a, b, c, x[8], 0x8771f681, 11);
        c = StepH(c, d, a, b, x[11], 0x6d9d6122, 16);
        b = StepH(b, c, d, a, x[14], 0xfde5380c, 23);
        a = StepH(a, b, c, d, x[1], 0xa4beea44, 4);
        d = StepH(d, a, b, c, x[4], 0x4bdecfa9, 11);
        c = StepH(c, d, a, b, x[7], 0xf6bb4b60, 16);
        b = StepH(b, c, d, a, x[10], 0xbebfbc70, 23);
        a = StepH(a, b, c, d, x[13], 0x289b7ec6, 4);
        d = StepH(d, a, b, c, x[0], 0xeaa127fa, 11);
        c = StepH(c, d, a, b, x[3], 0xd4ef3085, 16);
        b = StepH(b, c, d, a, x[6], 0x04881d05, 23);
        a = StepH(a, b, c, d, x[9], 0xd9d4d039, 4);
        d = StepH(d, a, b, c, x[12], 0xe6db99e5, 11);
        c = StepH(c, d, a, b, x[15], 0x1fa27cf8, 16);
        b = StepH(b, c, d, a, x[2], 0xc4ac5665, 23);

        // Round 4.
        a = StepI(a, b, c, d, x[0], 0xf4292244, 6);
        d = StepI(d, a, b, c, x[7], 0x432aff97, 10);
        c = StepI(c, d, a, b, x[14], 0xab9423a7, 15);
        b = StepI(b, c, d, a, x[5], 0xfc93a039, 21);
        a = StepI(a, b, c, d, x[12], 0x655b59c3, 6);
        d = StepI(d, a, b, c, x[3], 0x8f0ccc92, 10);
        c = StepI(c, d, a, b, x[10], 0xffeff47d, 15);
        b = StepI(b, c, d, a, x[1], 0x85845dd1, 21);
        a = StepI(a, b, c, d, x[8], 0x6fa87e4f, 6);
        d = StepI(d, a, b, c, x[15], 0xfe2ce6e0, 10);
        c = StepI(c, d, a, b, x[6], 0xa3014314, 15);
        b = StepI(b, c, d, a, x[13], 0x4e0811a1, 21);
        a = StepI(a, b, c, d, x[4], 0xf7537e82, 6);
        d = StepI(d, a, b, c, x[11], 0xbd3af235, 10);
        c = StepI(c, d, a, b, x[2], 0x2ad7d2bb, 15);
        b = StepI(b, c, d, a, x[9], 0xeb86d391, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    Wipe(x, 16);
}

}  // namespace

void MD5Init(TMD5Context& context) {
    context.Count[0] = 0;
    context.Count[1] = 0;
    std::memcpy(context.State, kInitialState, sizeof context.State);
}

void MD5Update(TMD5Context& context, const void* data, std::uint32_t length) {
    const auto* input = static_cast<const std::uint8_t*>(data);
    std::uint32_t index = (context.Count[0] >> 3) % kBlockSize;
    const std::uint32_t addedBits = length << 3;
    context.Count[0] += addedBits;
    if (context.Count[0] < addedBits) ++context.Count[1];
    context.Count[1] += length >> 29;

    std::uint32_t consumed = 0;
    const std::uint32_t toFillBuffer = kBlockSize - index;
    if (length >= toFillBuffer) {
        std::memcpy(context.Buffer + index, input, toFillBuffer);
        TransformBlocks(context.State, context.Buffer, 1);
        consumed = toFillBuffer;
        const std::uint32_t wholeBlocks = (length - consumed) / kBlockSize;
        TransformBlocks(context.State, input + consumed, wholeBlocks);
        consumed += wholeBlocks * kBlockSize;
        index = 0;
    }
    if (length > consumed) std::memcpy(context.Buffer + index, input + consumed, length - consumed);
}

void MD5Final(std::uint8_t (&digest)[16], TMD5Context& context) {
    static const std::uint8_t kPadding[kBlockSize] = {0x80};
    std::uint8_t bitLength[8];
    EncodeWord(context.Count[0], bitLength);
    EncodeWord(context.Count[1], bitLength + 4);

    const std::uint32_t index = (context.Count[0] >> 3) % kBlockSize;
    const std::uint32_t paddingLength =
        index < kLengthOffset ? kLengthOffset - index : kBlockSize + kLengthOffset - index;
    MD5Update(context, kPadding, paddingLength);
    MD5Update(context, bitLength, sizeof bitLength);

    for (std::size_t i = 0; i < 4; ++i) EncodeWord(context.State[i], digest + 4 * i);
    Wipe(context.State, 4);
    Wipe(context.Count, 2);
    Wipe(context.Buffer, kBlockSize);
}

void MD5Buffer(const void* data, std::uint32_t length, std::uint8_t* digest, std::size_t digestElements) {
    constexpr std::size_t kDigestSize = 16;
    if (digestElements != kDigestSize) return;
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, data, length);
    std::uint8_t result[kDigestSize];
    MD5Final(result, context);
    std::memcpy(digest, result, kDigestSize);
}

}  // namespace kalvane
