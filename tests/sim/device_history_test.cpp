// The bench's memory for crash tests: the history of every serial a device
// was programmed with, kept across processes and detaching, and stalls that
// block one entry point of one device until the process is killed.
#include "sim/device_history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "sim/bench_command.h"
#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

std::string Command(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(ftdi_bench::RunBenchCommand(args, out, err), 0) << err.str();
    return out.str();
}

class DeviceHistoryTest : public BenchTest {
protected:
    void Program(int index, const char* serial, FT_STATUS expected = FT_OK) {
        const FT_HANDLE handle = Open(index);
        FT_PROGRAM_DATA data = Record("VORT", "Widget", serial);
        EXPECT_EQ(D2xx().FT_EE_Program(handle, &data), expected);
        EXPECT_EQ(D2xx().FT_Close(handle), FT_OK);
    }
    // The bench's "stalled" file once a call blocks.
    std::string WaitForStall() const {
        std::string stalled;
        for (int tries = 0; tries < 500 && stalled.empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stalled = test_support::ReadFile(bench->Folder() + "/stalled");
        }
        return stalled;
    }
    // Kills a child blocked in a stall; fails when the call had returned.
    static void KillStalled(pid_t child) {
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the call returned";
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
};

TEST_F(DeviceHistoryTest, EverySuccessfulProgrammingIsKeptInOrder) {
    Attach();
    Attach();
    Program(0, "J2000001");
    Program(1, "J2000002");
    Program(0, "J2000003");
    // A refused programming leaves no entry.
    bench->SetDeviceFault(bench->DeviceAt(1), "FT_EE_Program", FT_EEPROM_WRITE_FAILED, true);
    Program(1, "J2000004", FT_EEPROM_WRITE_FAILED);
    bench->Detach(0);
    EXPECT_EQ(Command({"history", bench->Folder()}), "1 J2000001\n2 J2000002\n1 J2000003\n");
    const auto history = ftdi_bench::ReadHistory(*bench);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[2].deviceId, 1u);  // ids count from 1
    EXPECT_EQ(history[2].serialNumber, "J2000003");
}

TEST_F(DeviceHistoryTest, AStallBlocksItsEntryPointUntilKilledAndIsUsedUp) {
    Attach();
    Attach();
    Command({"stall", bench->Folder(), "1", "FT_EE_UASize"});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Device 0 (id 1) does not stall; device 1 (id 2) blocks in the call.
        DWORD size = 0;
        D2xx().FT_EE_UASize(Open(0), &size);
        D2xx().FT_EE_UASize(Open(1), &size);
        _exit(0);
    }
    EXPECT_EQ(WaitForStall(), "2 FT_EE_UASize " + std::to_string(child) + "\n");
    KillStalled(child);

    // Used up: the next process runs on.
    const FT_HANDLE handle = Open(1);
    DWORD size = 0;
    EXPECT_EQ(D2xx().FT_EE_UASize(handle, &size), FT_OK);
    D2xx().FT_Close(handle);
}

// The stall after FT_EE_Program's write: the device holds the serial and the
// history has it, but the caller never hears that the call succeeded.
TEST_F(DeviceHistoryTest, TheWrittenStallBlocksAfterTheImageAndTheHistory) {
    Attach();
    Command({"stall", bench->Folder(), "0", ftdi_bench::kProgramWrittenStall});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const FT_HANDLE handle = Open(0);
        FT_PROGRAM_DATA data = Record("VORT", "Widget", "J2000007");
        D2xx().FT_EE_Program(handle, &data);
        _exit(0);
    }
    EXPECT_EQ(WaitForStall(), "1 FT_EE_Program:written " + std::to_string(child) + "\n");
    KillStalled(child);
    EXPECT_EQ(bench->ReadContents(bench->DeviceAt(0)).serialNumber, "J2000007");
    EXPECT_EQ(Command({"history", bench->Folder()}), "1 J2000007\n");
}

}  // namespace
}  // namespace bench_test
