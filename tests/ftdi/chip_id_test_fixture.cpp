#include "tests/ftdi/chip_id_test_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "ftdi/ftd2xxEx.h"

namespace fs = std::filesystem;

void ChipIdTest::SetUp() {
    previousDirectory_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "kalvane-chip-id-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    fs::current_path(folder);
    RestoreLibraryFile();

    bench.emplace(folder + "/bench");
    bench->Init();
    setenv("FTDI_BENCH", bench->Folder().c_str(), 1);

    ASSERT_EQ(LoadFtd2xx(), FTD2XX_BOUND) << "the bench's D2XX library is not on LD_LIBRARY_PATH";
    UnloadChipIdLibrary();
}

void ChipIdTest::TearDown() {
    if (handle != nullptr) FT_Close(handle);
    UnloadChipIdLibrary();
    unsetenv("FTDI_BENCH");
    fs::current_path(previousDirectory_);
    fs::remove_all(folder);
}

ftdi_bench::Device ChipIdTest::AttachAndOpen(const ftdi_bench::DeviceSpec& spec) {
    const unsigned index = bench->Attach(spec);
    EXPECT_EQ(FT_Open(static_cast<int>(index), &handle), FT_OK);
    return bench->DeviceAt(index);
}

std::string ChipIdTest::LibraryFile() const {
    return folder + "/" KALVANE_CHIPID_LIBRARY_NAME;
}

void ChipIdTest::RestoreLibraryFile() const {
    fs::copy_file(KALVANE_BENCH_CHIPID_LIBRARY, LibraryFile(), fs::copy_options::overwrite_existing);
}
