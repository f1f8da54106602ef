/*
 * Loads the simulated libraries and gives each bench test a fresh bench to work on. A library is
 * loaded and its entry points resolved on the first request for its path; later requests return
 * the same table, so state inside a library outlives a single test. The bench does not: SetUp
 * makes a new folder and TearDown removes it. Tests put devices on the bench through Attach, then
 * reach them through the library tables.
 */
#include "tests/sim/bench_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace bench_test {
namespace {

// Loaded by its full path through the platform's loader.
platform::ModuleHandle Load(const std::string& path) {
    platform::ModuleHandle module = platform::LoadLibraryByName(path.c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        std::abort();
    }
    return module;
}

// The library at `path`, loaded once; `resolve` fills in its entry points the
// first time.
template <typename Library, typename Resolve>
const Library& LoadOnce(const std::string& path, Resolve resolve) {
    // A map keeps its entries in place when others are added, so references handed out earlier
    // stay valid.
    static std::map<std::string, Library> loaded;
    auto [entry, added] = loaded.try_emplace(path);
    if (added) {
        entry->second.module = Load(path);
        resolve(entry->second);
    }
    return entry->second;
}

// Expects a variable called library in scope, which is why both lambdas below name their parameter
// so.
#define KALVANE_BENCH_TEST_RESOLVE(name, result, params) \
    library.name = reinterpret_cast<PFN_##name>(platform::ResolveSymbol(library.module, #name));

}  // namespace

const D2xxLibrary& LoadD2xx(const std::string& path) {
    return LoadOnce<D2xxLibrary>(
        path, [](D2xxLibrary& library) { KALVANE_D2XX_ENTRY_POINTS(KALVANE_BENCH_TEST_RESOLVE) });
}

const ChipIdLibrary& LoadChipId(const std::string& path) {
    return LoadOnce<ChipIdLibrary>(path, [](ChipIdLibrary& library) {
        KALVANE_FTID_ENTRY_POINTS(KALVANE_BENCH_TEST_RESOLVE)
        // The library answers only after its set-up, as FTDI's Linux one.
        reinterpret_cast<PFN_FTID_Constructor>(platform::ResolveSymbol(library.module, "FTID_Constructor"))();
    });
}

#undef KALVANE_BENCH_TEST_RESOLVE

const D2xxLibrary& D2xx() {
    return LoadD2xx(KALVANE_TEST_BENCH_DIR "/" KALVANE_D2XX_LIBRARY_NAME);
}
const ChipIdLibrary& ChipId() {
    return LoadChipId(KALVANE_TEST_BENCH_DIR "/" KALVANE_CHIPID_LIBRARY_NAME);
}

void BenchTest::SetUp() {
    benchFolder_.emplace();
    folder = benchFolder_->Folder();
    bench = &benchFolder_->Bench();
}

void BenchTest::TearDown() {
    // Cleared first, because the bench belongs to the folder object destroyed on the next line.
    bench = nullptr;
    benchFolder_.reset();
}

unsigned BenchTest::Attach(eeprom::ChipType type, std::optional<DWORD> location) {
    ftdi_bench::DeviceSpec spec;
    spec.type = type;
    spec.location = location;
    return bench->Attach(spec);
}

FT_HANDLE BenchTest::Open(int index) {
    FT_HANDLE handle = nullptr;
    // EXPECT, since ASSERT cannot be used in a function that returns a value: after a failure the
    // test goes on with the returned handle.
    EXPECT_EQ(D2xx().FT_Open(index, &handle), FT_OK);
    return handle;
}

FT_PROGRAM_DATA BenchTest::Record(const char* manufacturer, const char* description,
                                  const char* serialNumber) {
    // Fields not set below stay zero. The text pointers are the caller's own, so the texts must
    // outlive the record.
    FT_PROGRAM_DATA data{};
    data.Signature1 = 0x00000000;
    data.Signature2 = 0xFFFFFFFF;
    data.Version = 2;
    data.VendorId = 0x0403;
    data.ProductId = 0x6001;
    data.Manufacturer = const_cast<char*>(manufacturer);
    data.ManufacturerId = const_cast<char*>("J2");
    data.Description = const_cast<char*>(description);
    data.SerialNumber = const_cast<char*>(serialNumber);
    data.MaxPower = 100;
    data.PnP = 1;
    data.RemoteWakeup = 1;
    data.Rev4 = 0xFF;
    data.SerNumEnable = data.SerNumEnable5 = data.SerNumEnableR = 0xFF;
    data.USBVersion = data.USBVersion5 = 0x0110;
    data.EndPointSize = 64;
    data.Cbus0 = FT_232R_CBUS_TXLED;
    data.Cbus1 = FT_232R_CBUS_RXLED;
    data.Cbus2 = FT_232R_CBUS_TXDEN;
    data.Cbus3 = FT_232R_CBUS_PWRON;
    data.Cbus4 = FT_232R_CBUS_SLEEP;
    return data;
}

}  // namespace bench_test
