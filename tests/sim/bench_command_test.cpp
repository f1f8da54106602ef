// The ftdi-bench command: its outputs, and one line with status 2 for
// every bad use.
#include "sim/bench_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the command in the test's own process on string streams, which keeps its output and its
// error text apart.
Result RunCommand(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = ftdi_bench::RunBenchCommand(args, out, err);
    return {status, out.str(), err.str()};
}

class BenchCommandTest : public BenchTest {
protected:
    std::string Dir() const { return bench->Folder(); }
};

// Attach prints the position of the new chip, counted from 0, and the other commands address it by
// that position. Numbers may be decimal or hexadecimal: location 33 is shown as 0x00000021. The
// exact comparison of the show output also fixes the order of its lines.
TEST_F(BenchCommandTest, InitAttachShowDetach) {
    const std::string dir = folder + "/new";
    EXPECT_EQ(RunCommand({"init", dir}).status, 0);
    EXPECT_EQ(RunCommand({"attach", dir}).out, "0\n");
    EXPECT_EQ(RunCommand({"attach", dir, "--type", "FT232B", "--location", "0x20"}).out, "1\n");
    EXPECT_EQ(RunCommand({"attach", dir, "--chip-id", "0xABCDEF01", "--location", "33"}).out, "2\n");

    EXPECT_EQ(RunCommand({"show", dir, "2"}).out,
              "Type: FT232R\nLocation: 0x00000021\nChipId: 0xABCDEF01\nVendorId: 0x0403\nProductId: 0x6001\n"
              "Manufacturer: \"FTDI\"\nDescription: \"FT232R USB UART\"\nSerialNumber: \"BN000003\"\n"
              "MaxPower: 90\nSelfPowered: 0\nRemoteWakeup: 1\nPullDownEnable: 0\nSerNumEnable: 1\n"
              "Cbus0: 3\nCbus1: 2\nCbus2: 0\nCbus3: 1\nCbus4: 5\nUserAreaSize: 38\nChecksum: ok\n");
    EXPECT_EQ(RunCommand({"show", dir, "1"}).out, "Type: FT232B\nLocation: 0x00000020\nImage: blank\n");

    EXPECT_EQ(RunCommand({"detach", dir, "0"}).status, 0);
    // Positions close up after a detach: the FT232B attached as 1 now answers as 0.
    EXPECT_NE(RunCommand({"show", dir, "0"}).out.find("Type: FT232B"), std::string::npos);
}

// The later families attach by their names (an FT-X chip by its own) and
// show their EEPROM's size; a chip whose maker fitted none shows so.
TEST_F(BenchCommandTest, AttachesAndShowsTheLaterFamilies) {
    EXPECT_EQ(RunCommand({"attach", Dir(), "--type", "FT231X"}).out, "0\n");
    EXPECT_EQ(RunCommand({"attach", Dir(), "--type", "FT2232H", "--eeprom-words", "256"}).out, "1\n");
    EXPECT_EQ(RunCommand({"attach", Dir(), "--type", "FT232H", "--eeprom-words", "0"}).out, "2\n");
    const std::string ftx = RunCommand({"show", Dir(), "0"}).out;
    // rfind with start 0 can match at the very beginning only, so this checks the head of the
    // output.
    EXPECT_EQ(
        ftx.rfind("Type: FT-X\nLocation: 0x00001001\nEepromWords: 128\nVendorId: 0x0403\nProductId: 0x6015\n",
                  0),
        0u)
        << ftx;
    EXPECT_NE(ftx.find("\nSerNumEnable: 1\nUserAreaSize: not published\nChecksum: ok\n"), std::string::npos)
        << ftx;
    EXPECT_EQ(ftx.find("Cbus"), std::string::npos) << "the FT232R's CBUS codes mean nothing on an FT-X";
    const std::string dual = RunCommand({"show", Dir(), "1"}).out;
    EXPECT_NE(dual.find("EepromWords: 128\n"), std::string::npos) << dual;
    EXPECT_NE(dual.find("UserAreaSize: " + std::to_string(2 * (48 - (4 + 2 + 7 + 8)) + 128) + "\n"),
              std::string::npos)
        << dual;
    EXPECT_EQ(RunCommand({"show", Dir(), "2"}).out,
              "Type: FT232H\nLocation: 0x00001003\nEepromWords: 0\nImage: none fitted\n");
}

TEST_F(BenchCommandTest, SetSerialChangesTheImage) {
    Attach();
    EXPECT_EQ(RunCommand({"set-serial", Dir(), "0", "KV123456"}).status, 0);
    // The image is read back through the bench and not through the command, so a mistake shared by
    // set-serial and show could not hide. The checksum line then shows that the checksum agrees
    // with the new serial number.
    EXPECT_EQ(bench->ReadContents(bench->DeviceAt(0)).serialNumber, "KV123456");
    EXPECT_NE(RunCommand({"show", Dir(), "0"}).out.find("Checksum: ok"), std::string::npos);
}

TEST_F(BenchCommandTest, FaultsReachTheLibrary) {
    Attach();
    // The code given is the status the library call returns: 0x4 comes back as FT_IO_ERROR and 3,
    // below, as FT_DEVICE_NOT_OPENED. The word clear in its place takes the fault back.
    EXPECT_EQ(RunCommand({"fault", Dir(), "list", "0x4"}).status, 0);
    DWORD count = 0;
    EXPECT_EQ(D2xx().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_IO_ERROR);
    EXPECT_EQ(RunCommand({"fault", Dir(), "list", "clear"}).status, 0);
    EXPECT_EQ(D2xx().FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);

    // With --once the fault is spent by the first FT_Open: that call fails and leaves no handle
    // open, and the next one succeeds, so the count goes from 0 to 1.
    EXPECT_EQ(RunCommand({"fault", Dir(), "0", "FT_Open", "3", "--once"}).status, 0);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(D2xx().FT_Open(0, &handle), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(RunCommand({"handles", Dir()}).out, "0\n");
    ASSERT_EQ(D2xx().FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(RunCommand({"handles", Dir()}).out, "1\n");
    D2xx().FT_Close(handle);

    // The function decides the target: FTID_GetNumDevices takes its fault on the bench as a whole,
    // FTID_GetDeviceChipID on one chip. Only the acceptance is checked here.
    EXPECT_EQ(RunCommand({"fault", Dir(), "bench", "FTID_GetNumDevices", "18"}).status, 0);
    EXPECT_EQ(RunCommand({"fault", Dir(), "0", "FTID_GetDeviceChipID", "18"}).status, 0);
}

TEST_F(BenchCommandTest, RecordPrintsEveryFieldOfTheLastProgramming) {
    Attach();
    FT_HANDLE handle = Open(0);
    FT_PROGRAM_DATA data = Record("VORT", "Say \"hi\"", "AB000001");
    ASSERT_EQ(D2xx().FT_EE_Program(handle, &data), FT_OK);
    D2xx().FT_Close(handle);
    const Result result = RunCommand({"record", Dir(), "0"});
    EXPECT_EQ(result.status, 0);
    // Counting the lines catches a field that is left out or printed twice, which the samples
    // below could miss.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 130);
    // Quotes inside a value are printed as \x22, so the closing quote of a line stays unambiguous.
    for (const char* line :
         {"Signature2: 0xFFFFFFFF\n", "Version: 2\n", "VendorId: 0x0403\n", "Manufacturer: \"VORT\"\n",
          "ManufacturerId: \"J2\"\n", "Description: \"Say \\x22hi\\x22\"\n", "MaxPower: 100\n",
          "USBVersion: 0x0110\n", "Cbus4: 5\n", "PowerSaveEnableH: 0\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line;
    }
}

struct BadUse {
    std::vector<std::string> args;  // "DIR" stands for the bench folder
};

// WithParamInterface adds the parameter to a fixture that already descends from testing::Test;
// TestWithParam would bring in a second copy of that base.
class BadUseTest : public BenchCommandTest, public ::testing::WithParamInterface<BadUse> {};

TEST_P(BadUseTest, ExitsWith2AndOneLine) {
    Attach();
    std::vector<std::string> args = GetParam().args;
    // The parameters are built before the fixture exists, so the bench folder is not known there
    // and is filled in here. Only an argument that is exactly DIR is replaced.
    for (std::string& arg : args) {
        if (arg == "DIR") arg = Dir();
    }
    const Result result = RunCommand(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "");
}

// Several uses lean on the one chip that Attach() puts on the bench: position 1 does not exist,
// init meets an existing bench, and record finds no programming to print. Others fail on a
// pairing, such as a chip ID for an FT232B, or FT_ListDevices as a fault of one chip when its
// target is list.
INSTANTIATE_TEST_SUITE_P(
    Uses, BadUseTest,
    ::testing::Values(BadUse{{}}, BadUse{{"frobnicate", "DIR"}}, BadUse{{"init", "DIR"}},
                      BadUse{{"attach", "DIR", "--type", "FT4232X"}},
                      BadUse{{"attach", "DIR", "--type", "FT232H", "--eeprom-words", "64"}},
                      BadUse{{"attach", "DIR", "--type", "FT232R", "--eeprom-words", "128"}},
                      BadUse{{"attach", "DIR", "--location"}},
                      BadUse{{"attach", "DIR", "--location", "0x1001"}},
                      BadUse{{"attach", "DIR", "--type", "FT232B", "--chip-id", "5"}},
                      BadUse{{"detach", "DIR", "1"}}, BadUse{{"detach", "DIR", "-1"}},
                      BadUse{{"show", "DIR", "x"}}, BadUse{{"record", "DIR", "0"}},
                      BadUse{{"fault", "DIR", "0", "FT_Nothing", "4"}},
                      BadUse{{"fault", "DIR", "0", "FT_ListDevices", "4"}},
                      BadUse{{"fault", "DIR", "bench", "FT_EE_Read", "4"}},
                      BadUse{{"fault", "DIR", "0", "FT_Open", "4", "--twice"}},
                      BadUse{{"fault", "DIR", "list", "clear", "--once"}},
                      BadUse{{"set-serial", "DIR", "0", std::string(47, 'x')}},
                      BadUse{{"show", "DIR/../no-such-bench", "0"}}));

TEST_F(BenchCommandTest, AMalformedBenchIsBadForEveryCommand) {
    Attach();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // a command reads the file.
    std::ofstream(Dir() + "/devices", std::ios::trunc) << "garbage\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", Dir(), "0"}, {"handles", Dir()}, {"attach", Dir()}}) {
        const Result result = RunCommand(args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_NE(result.err.find("devices: line 1"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace bench_test
