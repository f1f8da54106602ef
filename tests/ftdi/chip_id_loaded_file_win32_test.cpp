// The chip-ID library that is loaded is the checked file, not one the
// loader's search would find, and it stays unchangeable until it is loaded.
#include <windows.h>

#include <filesystem>
#include <string>

#include "ftdi/chip_id.h"
#include "ftdi/ftd2xxEx.h"
#include "tests/ftdi/chip_id_test_fixture.h"

namespace kalvane {

namespace {

// The file the module that holds `address` was loaded from.
std::filesystem::path ModuleFileOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const wchar_t*>(address), &module)) {
        return {};
    }
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

}  // namespace

// The program's own folder holds the bench's copy of the library too: a
// load by bare name would take that one instead of the file that was
// checked in the working folder.
TEST_F(ChipIdTest, LoadsTheCheckedFileItselfNotOneOnTheSearchPath) {
    ASSERT_TRUE(LoadChipIdLibrary());
    const std::filesystem::path loaded = ModuleFileOf(reinterpret_cast<const void*>(FTID_GetNumDevices));
    EXPECT_TRUE(std::filesystem::equivalent(loaded, std::filesystem::u8path(LibraryFile()))) << loaded;
}

}  // namespace kalvane
