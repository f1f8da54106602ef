// The chip-ID library that is loaded is the checked file, not one the
// loader's search would find.
#include <dlfcn.h>

#include <string>

#include "ftdi/chip_id.h"
#include "ftdi/ftd2xxEx.h"
#include "tests/ftdi/chip_id_test_fixture.h"

namespace kalvane {

// LD_LIBRARY_PATH holds the bench's own copy of the library too: a load by
// bare name would take that one instead of the file that was checked.
TEST_F(ChipIdTest, LoadsTheCheckedFileItselfNotOneOnTheSearchPath) {
    ASSERT_TRUE(LoadChipIdLibrary());

    EXPECT_EQ(dlopen(KALVANE_CHIPID_LIBRARY_NAME, RTLD_NOW | RTLD_NOLOAD), nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(FTID_GetNumDevices), &info), 0);
    EXPECT_EQ(std::string(info.dli_fname).rfind("/proc/self/fd/", 0), 0u) << info.dli_fname;
}

}  // namespace kalvane
