// A device opened by another process counts as open while that process
// runs, and no longer once it has ended without closing it.
#include <gtest/gtest.h>

#include "tests/sim/bench_fixture.h"
#include "tests/sim/device_holder.h"

namespace bench_test {
namespace {

using DevicesTest = BenchTest;

TEST_F(DevicesTest, AnotherProcessHoldsTheDeviceUntilItEnds) {
    Attach();
    DeviceHolder holder;
    ASSERT_EQ(holder.Answer(), 'y');
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(D2xx().FT_Open(0, &handle), FT_DEVICE_NOT_OPENED);

    holder.Kill();
    EXPECT_EQ(bench->OpenHandleCount(), 0u) << "the dead process's handle does not count";
    ASSERT_EQ(D2xx().FT_Open(0, &handle), FT_OK);
    EXPECT_EQ(bench->OpenHandleCount(), 1u);
    D2xx().FT_Close(handle);
}

}  // namespace
}  // namespace bench_test
