// The pure rules of the libftdi1-based libraries: location IDs, device types
// from the release number, and the pairs of words to write.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "eeprom/chip_family.h"
#include "eeprom/family_image.h"
#include "usb/chip_kind.h"
#include "usb/eeprom_words.h"
#include "usb/usb_location.h"

namespace {

// A device's place on the bus: ports[0] is the port on the root hub, and each later entry is the
// port on the next hub down. An empty list stands for a path that is not known.
struct PathCase {
    std::uint8_t bus;
    std::vector<std::uint8_t> ports;
};

DWORD LocationOfPath(const PathCase& path) {
    return LocationFromPortPath(path.bus, path.ports.data(), static_cast<int>(path.ports.size()));
}

// The bus fills the top byte and the root port the next. Hub ports fill the low 16 bits from the
// right, each one pushing the earlier digits left: {1, {4, 3}} ends in 0003, and adding port 12
// makes it 003C. The last case has every field at its largest.
TEST(LocationFromPortPath, IsBusRootPortThenOneHexDigitPerHubPort) {
    EXPECT_EQ(LocationOfPath({3, {2}}), 0x03020000u);
    EXPECT_EQ(LocationOfPath({1, {4, 3}}), 0x01040003u);
    EXPECT_EQ(LocationOfPath({1, {4, 3, 12}}), 0x0104003Cu);
    EXPECT_EQ(LocationOfPath({255, {31, 15, 15, 15, 15}}), 0xFF1FFFFFu);
}

TEST(LocationFromPortPath, KeepsApartThePathsThatOnceCollided) {
    // Each pair gave one ID when the bus was followed by a digit per port.
    const std::vector<std::pair<PathCase, PathCase>> pairs = {
        {{1, {1}}, {1, {17}}},                                           // 0x11
        {{1, {1, 2}}, {17, {2}}},                                        // 0x112
        {{0x12, {3, 4, 5, 6, 7, 1, 2}}, {0x22, {3, 4, 5, 6, 7, 1, 2}}},  // the bus's high digit lost
        {{1, {2, 3}}, {1, {2, 0x13}}},                                   // a hub port above 15
    };
    // A pair passes when its IDs differ or when the first path has none. The seven-port pair takes
    // the second way out, since neither of its paths fits; in the last pair only the second path
    // is refused.
    for (const auto& [a, b] : pairs) {
        const DWORD first = LocationOfPath(a);
        const DWORD second = LocationOfPath(b);
        EXPECT_TRUE(first == kNoLocation || first != second) << std::hex << first << " " << second;
    }
}

TEST(LocationFromPortPath, NeverGivesOneIdToTwoPaths) {
    // Every path of up to three ports (1-31 each) on buses 1, 2, 16, 17 and
    // 255, and the deeper paths of ports 1-3: each holdable one is unique.
    std::map<DWORD, std::string> seen;
    // Paths without an ID are skipped, as they all share kNoLocation. emplace keeps the entry
    // already there, so on a clash `at` still names the earlier path. Checking the same path twice
    // would also count as a clash, so the loops below must visit each path once.
    const auto check = [&](std::uint8_t bus, const std::vector<std::uint8_t>& ports) {
        const DWORD location = LocationFromPortPath(bus, ports.data(), static_cast<int>(ports.size()));
        if (location == kNoLocation) return;
        std::string name = std::to_string(bus) + ":";
        for (const std::uint8_t port : ports) name += "." + std::to_string(port);
        const auto [at, added] = seen.emplace(location, name);
        EXPECT_TRUE(added) << name << " and " << at->second << " share " << std::hex << location;
    };
    // Hub ports run to 31 although a digit holds only 15, so that a port cut down to four bits
    // would show up as a clash.
    for (const std::uint8_t bus : {1, 2, 16, 17, 255}) {
        for (int a = 1; a <= 31; ++a) {
            check(bus, {std::uint8_t(a)});
            for (int b = 1; b <= 31; ++b) {
                check(bus, {std::uint8_t(a), std::uint8_t(b)});
                for (int c = 1; c <= 31; ++c) check(bus, {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)});
            }
        }
        std::vector<std::uint8_t> path;
        // Walks the tree of ports 1-3 depth first, with `path` as the shared stack: each push is
        // undone after the call. Paths shorter than four are walked through but not checked,
        // because the loops above have already recorded them. Six and seven ports are tried too,
        // though they get no ID.
        const std::function<void()> deeper = [&] {
            if (path.size() >= 4) check(bus, path);
            if (path.size() == 7) return;
            for (std::uint8_t port = 1; port <= 3; ++port) {
                path.push_back(port);
                deeper();
                path.pop_back();
            }
        };
        deeper();
    }
    // Guards against passing by refusing nearly everything. Per bus, 31 + 465 + 6975 = 7471 paths
    // of up to three ports fit; the 81 + 243 paths of four and five ports take the count above the
    // bound.
    EXPECT_GT(seen.size(), 5u * (31 + 31 * 15 + 31 * 15 * 15));
}

TEST(LocationFromPortPath, IsNoLocationForAPathThirtyTwoBitsCannotHold) {
    EXPECT_EQ(LocationOfPath({1, {1, 2, 3, 4, 5, 6}}), kNoLocation);  // five hub ports below the root
    EXPECT_EQ(LocationOfPath({1, {1, 16}}), kNoLocation);             // a hub port above 15
    EXPECT_EQ(LocationOfPath({1, {}}), kNoLocation);                  // no path known
    // Bus 0 is refused even with a path that would fit.
    EXPECT_EQ(LocationOfPath({0, {1}}), kNoLocation);
    // The last two are the limits that still fit: four hub ports below the root, and a hub port of
    // 15.
    EXPECT_NE(LocationOfPath({1, {1, 2, 3, 4, 5}}), kNoLocation);
    EXPECT_NE(LocationOfPath({1, {31, 15}}), kNoLocation);
}

// Channels count from 0 but ports from 1, so channel 1 of 0x01040003 becomes port 2 and gives
// 0x01040032.
TEST(ChannelLocation, IsTheChipsPathWithTheChannelAsOneMorePort) {
    EXPECT_EQ(ChannelLocation(0x03020000, 0), LocationOfPath({3, {2, 1}}));
    EXPECT_EQ(ChannelLocation(0x03020000, 3), LocationOfPath({3, {2, 4}}));
    EXPECT_EQ(ChannelLocation(0x01040003, 1), LocationOfPath({1, {4, 3, 2}}));
    EXPECT_EQ(ChannelLocation(0x01041234, 0), kNoLocation) << "four hubs leave no digit";
    EXPECT_EQ(ChannelLocation(kNoLocation, 0), kNoLocation);
}

TEST(DeviceTypeFromRelease, FollowsLibftdi1sRule) {
    struct Case {
        std::uint16_t release;
        bool serialNumber;
        FT_DEVICE type;
    };
    // The serial number flag decides between AM and BM at release 0x0200. The release must match
    // as a whole: 0x0610 is not taken for a 0x0600 chip.
    for (const Case& c : std::vector<Case>{{0x0200, true, FT_DEVICE_AM},
                                           {0x0200, false, FT_DEVICE_BM},
                                           {0x0400, true, FT_DEVICE_BM},
                                           {0x0500, true, FT_DEVICE_2232C},
                                           {0x0600, false, FT_DEVICE_232R},
                                           {0x0700, true, FT_DEVICE_2232H},
                                           {0x0900, true, FT_DEVICE_232H},
                                           {0x1000, true, FT_DEVICE_X_SERIES},
                                           {0x0610, true, FT_DEVICE_UNKNOWN}}) {
        EXPECT_EQ(DeviceTypeFromRelease(c.release, c.serialNumber), c.type) << std::hex << c.release;
    }
}

// Units are word addresses: a byte's index is halved, then rounded down to even for the pair, so
// byte 0x0B is word 5 in pair 4. With the checksum written last, a write cut short leaves a
// checksum that does not match the new contents.
TEST(DifferingUnits, AreAlignedFt232rPairsAscendingWithTheChecksumPairLast) {
    const eeprom::ChipFamily& ft232r = *eeprom::FamilyOfType(FT_DEVICE_232R);
    const eeprom::FamilyImage current(128, 0);
    eeprom::FamilyImage wanted = current;
    EXPECT_TRUE(DifferingUnits(ft232r, current, wanted).empty());
    wanted[0x7F] = 0x12;  // checksum word 0x3F: pair 0x3E
    wanted[0x0B] = 0x01;  // word 5, high byte: pair 4
    wanted[0x00] = 0x02;  // word 0: pair 0
    wanted[0x50] = 0x03;  // word 0x28: pair 0x28
    wanted[0x0C] = 0x04;  // word 6: pair 6
    EXPECT_EQ(DifferingUnits(ft232r, current, wanted), (std::vector<unsigned>{0, 4, 6, 0x28, 0x3E}));
    wanted = current;
    wanted[0x7C] = 0x01;  // word 0x3E alone still writes the checksum pair, last
    wanted[0x03] = 0x01;  // word 1: pair 0
    EXPECT_EQ(DifferingUnits(ft232r, current, wanted), (std::vector<unsigned>{0, 0x3E}));
}

// The checksum word is the last of the image, so it follows the image's size: 0x7F for 256 bytes,
// 0x3F for 128.
TEST(DifferingUnits, AreSingleWordsElsewhereWithTheChecksumWordLast) {
    const eeprom::ChipFamily& ftx = *eeprom::FamilyOfType(FT_DEVICE_X_SERIES);
    const eeprom::FamilyImage current(256, 0);
    eeprom::FamilyImage wanted = current;
    wanted[0xFE] = 0x01;  // checksum word 0x7F
    wanted[0x0B] = 0x01;  // word 5
    wanted[0x0D] = 0x01;  // word 6
    wanted[0xA1] = 0x01;  // word 0x50
    EXPECT_EQ(DifferingUnits(ftx, current, wanted), (std::vector<unsigned>{5, 6, 0x50, 0x7F}));
    const eeprom::ChipFamily& ft2232h = *eeprom::FamilyOfType(FT_DEVICE_2232H);
    const eeprom::FamilyImage small(128, 0);
    wanted = small;
    wanted[0x7E] = 0x01;  // a 93C46's checksum word 0x3F
    wanted[0x02] = 0x01;  // word 1
    EXPECT_EQ(DifferingUnits(ft2232h, small, wanted), (std::vector<unsigned>{1, 0x3F}));
}

// A chip in memory: words as a 93Cx6 of `words` words answers them
// (addresses wrap around), or an internal memory.
class MemoryChip final : public EepromWords {
public:
    // Starts with every bit set, like an erased EEPROM. `words` must not be 0, as addresses are
    // taken modulo the size.
    explicit MemoryChip(unsigned words) : memory_(words, 0xFFFF) {}
    FT_STATUS ReadWord(unsigned address, std::uint16_t& value) override {
        value = memory_[address % memory_.size()];
        return FT_OK;
    }
    FT_STATUS WriteWord(unsigned address, std::uint16_t value) override {
        memory_[address % memory_.size()] = value;
        return FT_OK;
    }
    FT_STATUS PrepareWrites() override { return FT_OK; }
    FT_STATUS FinishWrites() override { return FT_OK; }
    std::vector<std::uint16_t> memory_;
};

TEST(ReadChipImage, TellsA93c46FromALargerEepromByItsWrapAround) {
    const eeprom::ChipFamily& ft2232h = *eeprom::FamilyOfType(FT_DEVICE_2232H);
    for (const unsigned words : {64u, 128u, 256u}) {
        MemoryChip chip(words);
        // Distinct values make the wrap visible: at address 64 a 64-word chip answers 0, the same
        // as word 0, while a larger one answers 192. Left blank, every size would show two equal
        // halves.
        for (unsigned i = 0; i < words; ++i) chip.memory_[i] = static_cast<std::uint16_t>(i * 3);
        eeprom::FamilyImage image;
        ASSERT_EQ(ReadChipImage(chip, ft2232h, image), FT_OK);
        // Sizes are in bytes: 64 words make 128, and a larger chip is read only as far as its
        // first 128 words.
        EXPECT_EQ(image.size(), words == 64 ? 128u : 256u) << words << " words";
    }
    const eeprom::ChipFamily& ftx = *eeprom::FamilyOfType(FT_DEVICE_X_SERIES);
    // This memory stays at 0xFFFF throughout, so its halves are equal, yet the image must be 256
    // bytes: for this family the size cannot come from the wrap-around.
    MemoryChip mtp(1024);
    eeprom::FamilyImage image;
    ASSERT_EQ(ReadChipImage(mtp, ftx, image), FT_OK);
    EXPECT_EQ(image.size(), 256u);
}

}  // namespace
