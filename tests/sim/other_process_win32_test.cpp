// The case that the Windows device holder runs in the other process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/sim/bench_fixture.h"
#include "tests/sim/device_holder_win32.h"

namespace bench_test {
namespace {

// Run in the other process only: opens the first device of the bench that
// FTDI_BENCH names, says so on standard output and waits to be killed.
TEST(OtherProcess, HoldsTheFirstDevice) {
    if (std::getenv(kHolderVariable) == nullptr) GTEST_SKIP() << "runs only as the other process";
    FT_HANDLE handle = nullptr;
    const std::string answer =
        std::string(kHolderAnswerMarker) + (D2xx().FT_Open(0, &handle) == FT_OK ? "y" : "n");
    std::fputs(answer.c_str(), stdout);
    std::fflush(stdout);
    Sleep(INFINITE);
}

}  // namespace
}  // namespace bench_test
