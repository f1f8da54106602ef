// A working folder for the chip-ID tests: the current directory holds a copy
// of the bench's chip-ID library (the file the check reads), FTDI_BENCH names
// a fresh bench in it, and the D2XX library found on LD_LIBRARY_PATH (set by
// the test's environment) is bound. Each test starts without the chip-ID
// library loaded.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ftdi/chip_id.h"
#include "ftdi/d2xx.h"
#include "sim/bench.h"
#include "tests/support/bench_folder.h"

namespace kalvane {

class ChipIdTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Attaches a device and opens it under `handle`, as "SaveInfo()" holds
    // it when it asks for the chip ID.
    ftdi_bench::Device AttachAndOpen(const ftdi_bench::DeviceSpec& spec = {});

    // The chip-ID library file of the current directory.
    std::string LibraryFile() const;
    // Puts the bench's own chip-ID library back into the current directory.
    void RestoreLibraryFile() const;

    bool IsOpen(const ftdi_bench::Device& device) const { return bench->IsOpen(device); }

    // Calls ReadChipId on `handle` and checks that it gives `outcome` and
    // `chipId`, and leaves `device` open under a handle (the bench's only open
    // one) when `leftOpen`, else closed with `handle` null and no handle open.
    void ExpectReadChipId(const ftdi_bench::Device& device, ChipIdReading::Outcome outcome, DWORD chipId,
                          bool leftOpen);

    std::string folder;
    ftdi_bench::Bench* bench = nullptr;  // the one in `folder`
    FT_HANDLE handle = nullptr;

private:
    std::optional<test_support::BenchFolder> benchFolder_;
    std::string previousDirectory_;
};

}  // namespace kalvane
