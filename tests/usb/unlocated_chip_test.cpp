// An FT232R at a port path that a 32-bit location ID cannot hold (five hubs
// below the root port): both libraries list it with location 0, and the
// chip-ID step, which pairs the D2XX device with the chip-ID library's by
// location, gets no chip ID rather than another device's. A process of its
// own, as umockdev has one testbed per process.
#include <gtest/gtest.h>
#include <libusb.h>
#include <umockdev.h>

#include <memory>

#include "ftdi/d2xx.h"
#include "tests/support/temp_dir.h"
#include "usb/emulation/ft232r_emulator.h"
#include "usb/emulation/image_file.h"
#include "usb/linked_exports.h"

namespace {

TEST(UnlocatedChip, IsListedWithLocationZeroAndGetsNoChipId) {
    test_support::TempDir folder;
    const std::string imageFile = folder.File("eeprom.bin");
    WriteFactoryImageFile(imageFile);
    Ft232rEmulator emulator(imageFile, 0xC0FFEE42, ChipModel::Genuine, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(umockdev_in_mock_environment()) << "libumockdev-preload is not loaded";

    // libusb tells the whole path: the 0 below is the rule's, not a path lost.
    libusb_context* context = nullptr;
    ASSERT_EQ(libusb_init(&context), 0);
    libusb_device** devices = nullptr;
    const ssize_t listed = libusb_get_device_list(context, &devices);
    int ftdiPathLength = -1;
    for (ssize_t i = 0; i < listed; ++i) {
        libusb_device_descriptor descriptor{};
        std::uint8_t ports[7];
        if (libusb_get_device_descriptor(devices[i], &descriptor) == 0 && descriptor.idVendor == 0x0403) {
            ftdiPathLength = libusb_get_port_numbers(devices[i], ports, sizeof ports);
        }
    }
    libusb_free_device_list(devices, 1);
    libusb_exit(context);
    EXPECT_EQ(ftdiPathLength, 6);

    DWORD count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 1u);
    FT_DEVICE_LIST_INFO_NODE node{};
    ASSERT_EQ(FT_GetDeviceInfoList(&node, &count), FT_OK);
    EXPECT_EQ(node.Type, FT_DEVICE_232R);
    EXPECT_EQ(node.LocId, 0u);

    ASSERT_EQ(FTID_GetNumDevices(&count), 0u);
    ASSERT_EQ(count, 1u);
    DWORD location = 0xFFFFFFFF;
    ASSERT_EQ(FTID_GetDeviceLocationID(0, &location), 0u);
    EXPECT_EQ(location, 0u);
    DWORD chipId = 0xFFFFFFFF;
    EXPECT_EQ(FTID_GetDeviceChipID(0, &chipId), static_cast<FTID_STATUS>(FT_DEVICE_NOT_FOUND));
    EXPECT_EQ(chipId, 0u);

    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_OpenEx(nullptr, FT_OPEN_BY_LOCATION, &handle), FT_DEVICE_NOT_FOUND);
    // Opened by index it serves as any other chip.
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(FT_Close(handle), FT_OK);
}

}  // namespace
