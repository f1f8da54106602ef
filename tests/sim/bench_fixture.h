// What the bench tests share: a fresh bench folder per test, named by
// FTDI_BENCH while the test runs, and the simulated libraries loaded by
// their full paths.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ftdi/d2xx.h"
#include "platform/dynamic_library.h"
#include "sim/bench.h"
#include "tests/support/bench_folder.h"

namespace bench_test {

// The entry points of one loaded D2XX library, each null when it lacks it.
struct D2xxLibrary {
    platform::ModuleHandle module = nullptr;
#define KALVANE_BENCH_TEST_POINTER(name, result, params) PFN_##name name = nullptr;
    KALVANE_D2XX_ENTRY_POINTS(KALVANE_BENCH_TEST_POINTER)
#undef KALVANE_BENCH_TEST_POINTER
};

struct ChipIdLibrary {
    platform::ModuleHandle module = nullptr;
#define KALVANE_BENCH_TEST_POINTER(name, result, params) PFN_##name name = nullptr;
    KALVANE_FTID_ENTRY_POINTS(KALVANE_BENCH_TEST_POINTER)
#undef KALVANE_BENCH_TEST_POINTER
};

// Loads the library at `path` (once per process) and resolves every name.
// Aborts the test program when the file cannot be loaded.
const D2xxLibrary& LoadD2xx(const std::string& path);
const ChipIdLibrary& LoadChipId(const std::string& path);

// The simulated libraries of this build.
const D2xxLibrary& D2xx();
const ChipIdLibrary& ChipId();

// Buffers for the four texts FT_EE_Read writes, and a record pointing at
// them, as FTDI's examples read the EEPROM.
struct ReadRecord {
    char manufacturer[32] = {};
    char manufacturerId[16] = {};
    char description[64] = {};
    char serialNumber[256] = {};
    FT_PROGRAM_DATA data{};

    ReadRecord() {
        data.Signature2 = 0xFFFFFFFF;
        data.Manufacturer = manufacturer;
        data.ManufacturerId = manufacturerId;
        data.Description = description;
        data.SerialNumber = serialNumber;
    }
    ReadRecord(const ReadRecord&) = delete;
    ReadRecord& operator=(const ReadRecord&) = delete;
};

class BenchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Attaches a device and returns its index.
    unsigned Attach(eeprom::ChipType type = eeprom::ChipType::FT232R,
                    std::optional<DWORD> location = std::nullopt);

    // Opens device `index` through the D2XX library; fails the test unless
    // that succeeds.
    FT_HANDLE Open(int index);

    // A FT_PROGRAM_DATA of Version 2 as the tool fills it, pointing at the
    // given texts.
    static FT_PROGRAM_DATA Record(const char* manufacturer, const char* description,
                                  const char* serialNumber);

    std::string folder;
    ftdi_bench::Bench* bench = nullptr;  // the one in `folder`

private:
    std::optional<test_support::BenchFolder> benchFolder_;
};

}  // namespace bench_test
