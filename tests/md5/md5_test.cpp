#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "md5/md5u.h"
#include "tests/md5/md5_oracle.h"

namespace kalvane {

namespace {

using Digest = std::array<std::uint8_t, 16>;

std::string Hex(const Digest& digest) {
    std::string text;
    for (std::uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

Digest DigestOf(const std::vector<std::uint8_t>& bytes) {
    Digest digest{};
    MD5Buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), digest);
    return digest;
}

Digest DigestInPieces(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& pieceSizes) {
    TMD5Context context;
    MD5Init(context);
    std::size_t offset = 0;
    for (std::size_t piece : pieceSizes) {
        MD5Update(context, bytes.data() + offset, static_cast<std::uint32_t>(piece));
        offset += piece;
    }
    std::uint8_t digest[16];
    MD5Final(digest, context);
    Digest result;
    std::memcpy(result.data(), digest, 16);
    return result;
}

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
    return bytes;
}

// Piece sizes that cover `total` bytes exactly, each a repetition of `size`
// with a shorter last piece.
std::vector<std::size_t> EvenPieces(std::size_t total, std::size_t size) {
    std::vector<std::size_t> pieces;
    for (std::size_t left = total; left > 0; left -= std::min(left, size))
        pieces.push_back(std::min(left, size));
    return pieces;
}

TEST(MD5Buffer, MatchesTheRfc1321TestSuite) {
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        Digest digest{};
        MD5Buffer(c.message, static_cast<std::uint32_t>(std::strlen(c.message)), digest);
        EXPECT_EQ(Hex(digest), c.digest) << '"' << c.message << '"';
    }
}

TEST(MD5Update, PiecesOfAnySizeGiveTheDigestOfOneCall) {
    std::mt19937 random(1321);
    const std::vector<std::uint8_t> message = RandomBytes(random, 1000);
    const Digest whole = DigestOf(message);

    for (std::size_t size : {1, 55, 56, 63, 64, 65, 127, 128, 129}) {
        EXPECT_EQ(Hex(DigestInPieces(message, EvenPieces(message.size(), size))), Hex(whole))
            << "pieces of " << size;
    }
    // Random splits, with empty pieces among them.
    std::uniform_int_distribution<std::size_t> pieceSize(0, 150);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::size_t> pieces;
        for (std::size_t left = message.size(); left > 0;) {
            const std::size_t piece = std::min(left, pieceSize(random));
            pieces.push_back(piece);
            left -= piece;
        }
        ASSERT_EQ(Hex(DigestInPieces(message, pieces)), Hex(whole)) << "trial " << trial;
    }
}

TEST(MD5Update, CarriesTheBitCountIntoTheHighWord) {
    TMD5Context context;
    MD5Init(context);
    context.Count[0] = 0xFFFFFE00u;  // 0x1FFFFFC0 bytes fed: the buffer is empty
    context.Count[1] = 0;
    const std::vector<std::uint8_t> block(64 + 3, 0xAB);
    MD5Update(context, block.data(), static_cast<std::uint32_t>(block.size()));
    EXPECT_EQ(context.Count[0], 0x18u);
    EXPECT_EQ(context.Count[1], 1u);
}

TEST(MD5Buffer, WritesOnlyIntoAnArrayOfSixteenElements) {
    const char message[] = "abc";
    std::uint8_t fifteen[15];
    std::uint8_t seventeen[17];
    std::array<std::uint8_t, 17> seventeenArray;
    std::memset(fifteen, 0x5A, sizeof fifteen);
    std::memset(seventeen, 0x5A, sizeof seventeen);
    seventeenArray.fill(0x5A);

    MD5Buffer(message, 3, fifteen);
    MD5Buffer(message, 3, seventeen);
    MD5Buffer(message, 3, seventeenArray);

    for (std::uint8_t byte : fifteen) EXPECT_EQ(byte, 0x5A);
    for (std::uint8_t byte : seventeen) EXPECT_EQ(byte, 0x5A);
    for (std::uint8_t byte : seventeenArray) EXPECT_EQ(byte, 0x5A);

    std::uint8_t sixteen[16];
    std::memset(sixteen, 0x5A, sizeof sixteen);
    MD5Buffer(message, 3, sixteen);
    Digest written;
    std::memcpy(written.data(), sixteen, 16);
    EXPECT_EQ(Hex(written), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Final, LeavesTheWholeContextZero) {
    std::mt19937 random(7);
    const std::vector<std::uint8_t> message = RandomBytes(random, 100);  // leaves bytes in the buffer
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, message.data(), static_cast<std::uint32_t>(message.size()));
    std::uint8_t digest[16];
    MD5Final(digest, context);

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&context);
    for (std::size_t i = 0; i < sizeof context; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(MD5Buffer, AgreesWithAnIndependentMd5OnRandomBuffers) {
    std::mt19937 random(20240607);
    std::uniform_int_distribution<std::size_t> length(0, 5000);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::vector<std::uint8_t> message = RandomBytes(random, length(random));
        ASSERT_EQ(Hex(DigestOf(message)), Hex(OracleMd5(message))) << "length " << message.size();
    }
}

}  // namespace

}  // namespace kalvane
