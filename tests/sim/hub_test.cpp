// The bench's hub: a programmed device that stays listed under the identity
// it enumerated with or re-enumerates with its new one, the EEPROM's write
// time and a board pulled while it is written, boards pulled and plugged in
// again, the hub's settings file and its scripts.
#include "sim/hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "sim/device_history.h"
#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

using ftdi_bench::AfterProgram;
using ftdi_bench::HubSettings;

// The serial numbers and locations the library lists now.
std::vector<std::pair<std::string, DWORD>> Listed() {
    DWORD count = 0;
    EXPECT_EQ(D2xx().FT_CreateDeviceInfoList(&count), FT_OK);
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count + 1);
    EXPECT_EQ(D2xx().FT_GetDeviceInfoList(nodes.data(), &count), FT_OK);
    std::vector<std::pair<std::string, DWORD>> listed;
    for (DWORD i = 0; i < count; ++i) listed.emplace_back(nodes[i].SerialNumber, nodes[i].LocId);
    return listed;
}

class HubTest : public BenchTest {
protected:
    void UseHub(AfterProgram after, unsigned goneMillis = 1000, unsigned writeMicrosPerWord = 0) {
        HubSettings settings;
        settings.afterProgram = after;
        settings.goneMillis = goneMillis;
        settings.writeMicrosPerWord = writeMicrosPerWord;
        ftdi_bench::WriteHubSettings(*bench, settings);
    }

    FT_STATUS Program(FT_HANDLE handle, const char* serial) {
        FT_PROGRAM_DATA data = Record("VORT", "Tester", serial);
        return D2xx().FT_EE_Program(handle, &data);
    }
};

TEST_F(HubTest, LiveShowsTheNewIdentityAtOnceAsTheBenchAlwaysDid) {
    Attach(eeprom::ChipType::FT232R, 0x11);
    FT_HANDLE handle = Open(0);
    ASSERT_EQ(Program(handle, "AB000001"), FT_OK);
    EXPECT_EQ(Listed(), (std::vector<std::pair<std::string, DWORD>>{{"AB000001", 0x11}}));
    D2xx().FT_Close(handle);
}

TEST_F(HubTest, StayKeepsTheEnumeratedIdentityUntilTheBoardIsPulledAndPluggedAgain) {
    UseHub(AfterProgram::Stay);
    Attach(eeprom::ChipType::FT232R, 0x11);
    FT_HANDLE handle = Open(0);
    ASSERT_EQ(Program(handle, "AB000001"), FT_OK);
    ASSERT_EQ(Program(handle, "AB000002"), FT_OK);  // still the identity it enumerated with
    D2xx().FT_Close(handle);
    EXPECT_EQ(Listed(), (std::vector<std::pair<std::string, DWORD>>{{"BN000001", 0x11}}));

    const unsigned id = bench->Pull(0);
    EXPECT_TRUE(Listed().empty());
    bench->PlugBack(id, std::nullopt);
    EXPECT_EQ(Listed(), (std::vector<std::pair<std::string, DWORD>>{{"AB000002", 0x11}}));
}

TEST_F(HubTest, ReenumerateLeavesTheBusWhenTheHandleClosesAndComesBackWithTheNewIdentity) {
    UseHub(AfterProgram::Reenumerate, 300);
    Attach(eeprom::ChipType::FT2232H, 0x12);
    FT_HANDLE handle = Open(0);
    ASSERT_EQ(Program(handle, "AB000001"), FT_OK);
    EXPECT_EQ(Listed().size(), 2u);  // open: not yet cycled
    D2xx().FT_Close(handle);
    EXPECT_TRUE(Listed().empty());
    FT_HANDLE none = nullptr;
    EXPECT_EQ(D2xx().FT_OpenEx(reinterpret_cast<void*>(std::uintptr_t{0x121}), FT_OPEN_BY_LOCATION, &none),
              FT_DEVICE_NOT_FOUND);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Listed(),
              (std::vector<std::pair<std::string, DWORD>>{{"AB000001A", 0x121}, {"AB000001B", 0x122}}));
}

TEST_F(HubTest, ABoardPulledWhileItIsWrittenKeepsTheWordsWrittenAndFailsTheCall) {
    UseHub(AfterProgram::Live, 1000, 3000);  // 64 words: about 190 ms
    Attach(eeprom::ChipType::FT232R, 0x11);
    const eeprom::EepromImage before = bench->ReadImage(bench->DeviceAt(0));
    FT_HANDLE handle = Open(0);
    std::thread puller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ftdi_bench::Bench(bench->Folder()).Pull(0);
    });
    EXPECT_EQ(Program(handle, "AB000001"), FT_IO_ERROR);
    puller.join();
    D2xx().FT_Close(handle);
    EXPECT_TRUE(ftdi_bench::ReadHistory(*bench).empty());

    const unsigned index = bench->PlugBack(1, std::nullopt);
    const eeprom::EepromImage cut = bench->ReadImage(bench->DeviceAt(index));
    EXPECT_NE(cut, before);
    EXPECT_EQ(cut[126], before[126]);  // the last words were never reached
    EXPECT_EQ(cut[127], before[127]);
}

TEST_F(HubTest, APulledBoardKeepsItsIdImageAndHistory) {
    Attach(eeprom::ChipType::FT232R, 0x11);
    Attach(eeprom::ChipType::FT232R, 0x12);
    FT_HANDLE handle = Open(0);
    ASSERT_EQ(Program(handle, "AB000001"), FT_OK);
    EXPECT_EQ(bench->Pull(0), 1u);
    EXPECT_EQ(Program(handle, "AB000002"), FT_IO_ERROR);  // a pulled board's handle fails
    D2xx().FT_Close(handle);
    EXPECT_TRUE(bench->IsPulled(1));
    EXPECT_THROW(bench->PlugBack(1, DWORD{0x12}), ftdi_bench::BenchError);  // taken
    EXPECT_THROW(bench->PlugBack(7, std::nullopt), ftdi_bench::BenchError);
    Attach(eeprom::ChipType::FT232R, 0x11);  // a second board pulled from one location
    bench->Pull(1);
    EXPECT_EQ(bench->PlugBack(1, DWORD{0x13}), 1u);
    EXPECT_FALSE(bench->IsPulled(1));
    const ftdi_bench::Device device = bench->DeviceAt(1);
    EXPECT_EQ(device.id, 1u);
    EXPECT_EQ(device.location, 0x13u);
    EXPECT_EQ(bench->ReadContents(device).serialNumber, "AB000001");
    ASSERT_EQ(ftdi_bench::ReadHistory(*bench).size(), 1u);
}

TEST_F(HubTest, SettingsFileRoundTripsAndRefusesWhatItDoesNotKnow) {
    HubSettings settings;
    settings.writeMicrosPerWord = 250;
    settings.afterProgram = AfterProgram::Reenumerate;
    settings.goneMillis = 1500;
    const HubSettings read = ftdi_bench::ParseHubSettings(ftdi_bench::FormatHubSettings(settings));
    EXPECT_EQ(read.writeMicrosPerWord, 250u);
    EXPECT_EQ(read.afterProgram, AfterProgram::Reenumerate);
    EXPECT_EQ(read.goneMillis, 1500u);
    for (const char* bad : {"after-program sometimes\n", "write-us-per-word -1\n", "gone-ms\n", "speed 3\n"})
        EXPECT_THROW(ftdi_bench::ParseHubSettings(bad), ftdi_bench::BenchError) << bad;
}

TEST_F(HubTest, AScriptPlugsPullsAndPlugsTheSameBoardAgain) {
    std::ostringstream out;
    ftdi_bench::PlayHubScript(*bench,
                              "# two boards\n"
                              "0 plug a --location 0x11\n"
                              "10 plug b --type FT2232H --location 0x12\n"
                              "\n"
                              "60 pull a\n"
                              "80 plug a --location 0x13\n",
                              out);
    EXPECT_EQ(out.str(),
              "0 plug a 1 0x00000011\n10 plug b 2 0x00000012\n60 pull a 1\n80 plug a 1 0x00000013\n");
    const std::vector<ftdi_bench::Device> devices = bench->Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].id, 1u);
    EXPECT_EQ(devices[1].location, 0x13u);
}

TEST_F(HubTest, AMalformedScriptRunsNoStep) {
    for (const char* bad : {"0 plug\n", "0 jump a\n", "x plug a\n", "0 plug a --type Z80\n",
                            "0 pull a --now 1\n", "10 plug a\n5 plug b\n", "0 plug a --location\n"}) {
        std::ostringstream out;
        EXPECT_THROW(ftdi_bench::PlayHubScript(*bench, std::string("0 plug first\n") + bad, out),
                     ftdi_bench::BenchError)
            << bad;
        EXPECT_TRUE(bench->Devices().empty()) << bad;
    }
    std::ostringstream out;
    EXPECT_THROW(ftdi_bench::PlayHubScript(*bench, "0 pull never\n", out), ftdi_bench::BenchError);
}

}  // namespace
}  // namespace bench_test
