// The pure rules of the libftdi1-based libraries: location IDs, device types
// from the release number, and the order of the words to write.
#include <gtest/gtest.h>

#include <vector>

#include "usb/chip_kind.h"
#include "usb/eeprom_words.h"
#include "usb/usb_location.h"

namespace {

TEST(LocationFromPortPath, IsTheBusThenOneHexDigitPerPort) {
    const std::uint8_t onePort[] = {2};
    const std::uint8_t behindAHub[] = {4, 3};
    const std::uint8_t highPort[] = {17};
    EXPECT_EQ(LocationFromPortPath(3, onePort, 1), 0x32u);
    EXPECT_EQ(LocationFromPortPath(1, behindAHub, 2), 0x143u);
    EXPECT_EQ(LocationFromPortPath(0x12, onePort, 1), 0x122u);
    EXPECT_EQ(LocationFromPortPath(1, highPort, 1), 0x11u);
    EXPECT_EQ(LocationFromPortPath(5, nullptr, 0), 0x5u);
}

TEST(DeviceTypeFromRelease, FollowsLibftdi1sRule) {
    struct Case {
        std::uint16_t release;
        bool serialNumber;
        FT_DEVICE type;
    };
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

TEST(DifferingWords, AreAscendingWithTheChecksumWordLast) {
    ftdi_bench::EepromImage current{};
    ftdi_bench::EepromImage wanted{};
    EXPECT_TRUE(DifferingWords(current, wanted).empty());
    wanted[0x7F] = 0x12;  // checksum word
    wanted[0x0B] = 0x01;  // word 5, high byte
    wanted[0x00] = 0x02;  // word 0
    wanted[0x50] = 0x03;  // word 0x28
    EXPECT_EQ(DifferingWords(current, wanted), (std::vector<unsigned>{0, 5, 0x28, 0x3F}));
}

}  // namespace
