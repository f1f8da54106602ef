/*
 * Builds a disposable set-up in dependency order: folders, current directory, bench, environment
 * variable, settings file, and the form last. Callers then alternate a button click with a change
 * of the attached device's serial, and judge the outcome from the box counters and the settings
 * file. The destructor starts with the form and ends with the folders.
 */
#include "benchmarks/production_station.h"

#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/profile.h"
#include "qt/qt_main_form.h"
#include "sim/bench.h"

namespace kalvane {

void AcknowledgingBoxes::ShowBox(const Box& box) {
    if (box.kind == BoxKind::Information) {
        ++informationBoxes;
        return;
    }
    // The old count is tested, so later errors raise the count but keep the first text.
    if (errorBoxes++ == 0) firstError = box.text;
}

std::string TemporaryParent() {
    const char* temporary = std::getenv("TMPDIR");
    return temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
}

std::string MakeTemporaryFolder(const std::string& parent, const std::string& stem) {
    std::string pattern = parent + "/" + stem + "-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` then holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    return pattern;
}

ProductionStation::ProductionStation(const std::string& benchParent)
    : folder_(MakeTemporaryFolder(TemporaryParent(), "kalvane-station")) {
    // Must precede the first BenchPath() call, which picks its folder by whether this member is
    // empty.
    if (!benchParent.empty()) benchFolder_ = MakeTemporaryFolder(benchParent, "kalvane-station-bench");
    previousDirectory_ = std::filesystem::current_path().string();
    std::filesystem::current_path(folder_);

    ftdi_bench::Bench bench(BenchPath());
    bench.Init();
    bench.Attach(ftdi_bench::DeviceSpec{});
    setenv("FTDI_BENCH", bench.Folder().c_str(), 1);

    const std::string settingsPath = folder_ + "/kalvane.ini";
    std::ofstream(settingsPath, std::ios::binary) << "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile="
                                                     "production.log\r\n[USB]\r\nDescription=Station\r\n";
    Startup startup;
    startup.programPath = folder_ + "/kalvane";
    startup.parameters = {"-I", settingsPath};
    form_ = std::make_unique<QtMainForm>(boxes_, startup);
    form_->show();
}

ProductionStation::~ProductionStation() {
    // The form goes first, while its folder and FTDI_BENCH still exist.
    form_.reset();
    unsetenv("FTDI_BENCH");
    std::error_code ignored;
    std::filesystem::current_path(previousDirectory_, ignored);
    std::filesystem::remove_all(folder_, ignored);
    if (!benchFolder_.empty()) std::filesystem::remove_all(benchFolder_, ignored);
}

void ProductionStation::ProgramDevice() {
    form_->Controls().Button2->click();
}

void ProductionStation::HandOverNewBoard() {
    ftdi_bench::Bench bench(BenchPath());
    // Incremented before use: the first call gives FT1, the second FT2, so no serial repeats
    // within a station.
    bench.SetSerialNumber(bench.DeviceAt(0), "FT" + std::to_string(++boardsHandedOver_));
}

std::string ProductionStation::StoredSerial() const {
    return platform::ProfileReader(folder_ + "/kalvane.ini").ReadString("Serial", "SN", "");
}

}  // namespace kalvane
