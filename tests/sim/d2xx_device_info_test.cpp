// The device-info list: a snapshot per process, never more nodes than the
// snapshot holds.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

using DeviceInfoListTest = BenchTest;

// A dual-port chip is two nodes, one per channel, the channel in the
// location's last hex digit; the handle shows on the channel it is open on.
TEST_F(DeviceInfoListTest, DescribesEveryDeviceAndThisProcesssHandles) {
    Attach(eeprom::ChipType::FT232R, 0x111);
    Attach(eeprom::ChipType::FT2232C, 0x222);
    // Indexes count channels, not chips: 0 is the FT232R, 1 and 2 are the two channels of the
    // FT2232C. This opens the first channel.
    FT_HANDLE handle = Open(1);
    DWORD count = 0;
    ASSERT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 3u);
    FT_DEVICE_LIST_INFO_NODE nodes[3] = {};
    DWORD written = 0;
    ASSERT_EQ(D2xx().FT_GetDeviceInfoList(nodes, &written), FT_OK);
    EXPECT_EQ(written, 3u);

    EXPECT_EQ(nodes[0].Flags, 0u);
    EXPECT_EQ(nodes[0].Type, static_cast<ULONG>(FT_DEVICE_232R));
    // The vendor ID is in the upper 16 bits and the product ID in the lower: 0x0403 and 0x6001.
    EXPECT_EQ(nodes[0].ID, 0x04036001u);
    EXPECT_EQ(nodes[0].LocId, 0x111u);
    EXPECT_STREQ(nodes[0].SerialNumber, "BN000001");
    EXPECT_STREQ(nodes[0].Description, "FT232R USB UART");
    EXPECT_EQ(nodes[0].ftHandle, nullptr);

    EXPECT_EQ(nodes[1].Flags, 1u);
    EXPECT_EQ(nodes[1].Type, static_cast<ULONG>(FT_DEVICE_2232C));
    EXPECT_EQ(nodes[1].ID, 0x04036010u);
    // The chip's location moves up one hex digit and the channel number fills the last: 0x222
    // becomes 0x2221 and 0x2222.
    EXPECT_EQ(nodes[1].LocId, 0x2221u);
    EXPECT_EQ(nodes[1].ftHandle, handle);
    EXPECT_EQ(nodes[2].Type, static_cast<ULONG>(FT_DEVICE_2232C));
    EXPECT_EQ(nodes[2].LocId, 0x2222u);
    EXPECT_EQ(nodes[2].ftHandle, nullptr);
    D2xx().FT_Close(handle);
}

// Each channel shows the chip's texts with its letter.
TEST_F(DeviceInfoListTest, NamesEachChannelOfAMultiPortChip) {
    Attach(eeprom::ChipType::FT2232C, 0x30);
    FT_HANDLE handle = Open(0);
    FT_PROGRAM_DATA data = Record("VORT", "Dual", "J2000001");
    // Programmed through the first channel only, yet both nodes below show the new texts, since
    // the two channels share one EEPROM. The letter is added when listing: the serial number takes
    // it directly, the description after a space.
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &data), FT_OK);
    D2xx().FT_Close(handle);
    DWORD count = 0;
    ASSERT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 2u);
    FT_DEVICE_LIST_INFO_NODE nodes[2] = {};
    ASSERT_EQ(D2xx().FT_GetDeviceInfoList(nodes, &count), FT_OK);
    EXPECT_STREQ(nodes[0].SerialNumber, "J2000001A");
    EXPECT_STREQ(nodes[0].Description, "Dual A");
    EXPECT_STREQ(nodes[1].SerialNumber, "J2000001B");
    EXPECT_STREQ(nodes[1].Description, "Dual B");
    handle = nullptr;
    // 0x302 is the second channel of the chip at 0x30. The device info of its handle must carry
    // the same letter as its node in the list.
    ASSERT_EQ(D2xx().FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x302}), FT_OPEN_BY_LOCATION, &handle),
              FT_OK);
    char serial[16] = {};
    ASSERT_EQ(D2xx().FT_GetDeviceInfo(handle, nullptr, nullptr, serial, nullptr, nullptr), FT_OK);
    EXPECT_STREQ(serial, "J2000001B");
    D2xx().FT_Close(handle);
}

TEST_F(DeviceInfoListTest, WritesTheSnapshotNotTheBenchOfNow) {
    Attach();
    DWORD count = 0;
    ASSERT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 1u);
    Attach();
    FT_HANDLE handle = Open(0);  // opened after the snapshot

    FT_DEVICE_LIST_INFO_NODE nodes[2] = {};
    // A mark in the second node. The bench holds two devices by now, so a library that listed the
    // present bench instead of the snapshot would overwrite it.
    nodes[1].LocId = 0xFEEDu;
    DWORD written = 5;  // the input value does not count
    ASSERT_EQ(D2xx().FT_GetDeviceInfoList(nodes, &written), FT_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(nodes[0].ftHandle, nullptr);
    EXPECT_EQ(nodes[1].LocId, 0xFEEDu) << "no node past the snapshot is written";

    // A new snapshot picks up both changes made since the first one: the second device and the
    // open handle.
    ASSERT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_OK);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(D2xx().FT_GetDeviceInfoList(nodes, &written), FT_OK);
    EXPECT_EQ(nodes[0].ftHandle, handle);
    D2xx().FT_Close(handle);
}

TEST_F(DeviceInfoListTest, FaultsOfTheListCalls) {
    Attach();
    // Both faults fire once. A failed create leaves the count at 9, and the next create must
    // succeed so that the list call has a snapshot to write: its first failure then comes from its
    // own fault, and its second call succeeds.
    bench->SetBenchFault("FT_CreateDeviceInfoList", FT_IO_ERROR, true);
    bench->SetBenchFault("FT_GetDeviceInfoList", FT_INSUFFICIENT_RESOURCES, true);
    DWORD count = 9;
    EXPECT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_IO_ERROR);
    EXPECT_EQ(count, 9u);
    ASSERT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_OK);
    FT_DEVICE_LIST_INFO_NODE node{};
    EXPECT_EQ(D2xx().FT_GetDeviceInfoList(&node, &count), FT_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(D2xx().FT_GetDeviceInfoList(&node, &count), FT_OK);
}

TEST_F(DeviceInfoListTest, BeforeAnySnapshotTheListIsNotReady) {
    // A library loaded only here, so that no earlier test made a snapshot in it.
    const D2xxLibrary& fresh = LoadD2xx(KALVANE_TEST_NO_WAIT_COMM_EVENT_DIR "/" KALVANE_D2XX_LIBRARY_NAME);
    Attach();
    FT_DEVICE_LIST_INFO_NODE node{};
    // A mark that shows the refused call wrote no node, although the count passed in claims room
    // for one.
    node.LocId = 0xFEEDu;
    DWORD count = 1;
    EXPECT_EQ(fresh.FT_GetDeviceInfoList(&node, &count), FT_DEVICE_LIST_NOT_READY);
    EXPECT_EQ(node.LocId, 0xFEEDu);
}

}  // namespace
}  // namespace bench_test
