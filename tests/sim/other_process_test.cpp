// A device opened by another process counts as open while that process
// runs, and no longer once it has ended without closing it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sim/bench_fixture.h"

namespace bench_test {
namespace {

using DevicesTest = BenchTest;

TEST_F(DevicesTest, AnotherProcessHoldsTheDeviceUntilItEnds) {
    Attach();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FT_HANDLE handle = nullptr;
        const char opened = D2xx().FT_Open(0, &handle) == FT_OK ? 'y' : 'n';
        (void)!write(ready[1], &opened, 1);
        pause();  // ends by the parent's signal, the handle still open
        _exit(0);
    }
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y');
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(D2xx().FT_Open(0, &handle), FT_DEVICE_NOT_OPENED);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(bench->OpenHandleCount(), 0u) << "the dead process's handle does not count";
    ASSERT_EQ(D2xx().FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    D2xx().FT_Close(handle);
}

}  // namespace
}  // namespace bench_test
