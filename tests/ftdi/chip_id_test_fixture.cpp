/*
 * Prepares a bench folder as the current directory before the libraries are bound, and closes the
 * device and unloads the chip-ID library before that folder object goes. Tests share one `handle`:
 * AttachAndOpen fills it, and ReadChipId may replace it or set it to null.
 */
#include "tests/ftdi/chip_id_test_fixture.h"

#include <filesystem>

#include "ftdi/chip_id.h"
#include "ftdi/ftd2xxEx.h"

namespace kalvane {

namespace fs = std::filesystem;

void ChipIdTest::SetUp() {
    previousDirectory_ = fs::current_path().string();
    benchFolder_.emplace();
    folder = benchFolder_->Folder();
    bench = &benchFolder_->Bench();
    fs::current_path(folder);
    RestoreLibraryFile();

    ASSERT_EQ(LoadFtd2xx(), FTD2XX_BOUND) << "the bench's D2XX library is not on LD_LIBRARY_PATH";
    UnloadChipIdLibrary();
}

void ChipIdTest::TearDown() {
    if (handle != nullptr) FT_Close(handle);
    UnloadChipIdLibrary();
    fs::current_path(previousDirectory_);
    // Points into benchFolder_, so it is cleared before its owner is destroyed.
    bench = nullptr;
    benchFolder_.reset();
}

// Overwrites `handle`, so a test that opens several devices closes the previous one first;
// TearDown closes just the last.
ftdi_bench::Device ChipIdTest::AttachAndOpen(const ftdi_bench::DeviceSpec& spec) {
    const unsigned index = bench->Attach(spec);
    EXPECT_EQ(FT_Open(static_cast<int>(index), &handle), FT_OK);
    return bench->DeviceAt(index);
}

// Expects an empty error text, so a missing library file needs its own checks.
void ChipIdTest::ExpectReadChipId(const ftdi_bench::Device& device, ChipIdReading::Outcome outcome,
                                  DWORD chipId, bool leftOpen) {
    const ChipIdReading reading = ReadChipId(handle);
    EXPECT_EQ(reading.outcome, outcome);
    EXPECT_EQ(reading.chipId, chipId);
    EXPECT_EQ(reading.error, "");
    EXPECT_EQ(handle != nullptr, leftOpen);
    EXPECT_EQ(IsOpen(device), leftOpen);
    EXPECT_EQ(bench->OpenHandleCount(), leftOpen ? 1u : 0u);
}

std::string ChipIdTest::LibraryFile() const {
    return folder + "/" KALVANE_CHIPID_LIBRARY_NAME;
}

void ChipIdTest::RestoreLibraryFile() const {
    // Removed first: mingw's copy_file does not overwrite an existing file.
    fs::remove(LibraryFile());
    fs::copy_file(KALVANE_BENCH_CHIPID_LIBRARY, LibraryFile());
}

}  // namespace kalvane
