#include "tests/qt/window_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "platform/profile.h"

namespace kalvane {

// SetUp changes state of the whole process: the working folder (the tool
// reads and writes relative to it) and FTDI_BENCH (set by BenchFolder). That
// is safe because ctest runs each test in a process of its own
// (gtest_discover_tests registers every case as its own test with a
// --gtest_filter naming it alone); when the executable runs several cases
// itself, they run one after another on one thread, and TearDown puts both
// back.
void WindowTest::SetUp() {
    benchFolder_.emplace();
    folder = benchFolder_->Folder();
    bench = &benchFolder_->Bench();
    previousDirectory_ = std::filesystem::current_path().string();
    std::filesystem::current_path(folder);
    settingsPath = folder + "/kalvane.ini";
    programPath = folder + "/kalvane";
}

void WindowTest::TearDown() {
    form.reset();
    std::filesystem::current_path(previousDirectory_);
    bench = nullptr;
    benchFolder_.reset();
}

void WindowTest::WriteSettings(const std::string& text) {
    std::ofstream file(settingsPath, std::ios::binary | std::ios::trunc);
    file << text;
}

QtMainForm& WindowTest::Start(std::optional<std::vector<std::string>> parameters) {
    Startup startup;
    startup.programPath = programPath;
    startup.parameters = parameters ? *parameters : std::vector<std::string>{"-I", settingsPath};
    form = std::make_unique<QtMainForm>(boxes, startup);
    return *form;
}

bool WindowTest::Close() {
    const bool closed = form->close();
    QApplication::processEvents();
    return closed;
}

unsigned WindowTest::Attach(ftdi_bench::ChipType type) {
    ftdi_bench::DeviceSpec spec;
    spec.type = type;
    return bench->Attach(spec);
}

std::string WindowTest::StoredSerial() const {
    return platform::ProfileReader(settingsPath).ReadString("Serial", "SN", "<absent>");
}

std::string WindowTest::SerNumText() const {
    return form->Controls().SerNum->text().toStdString();
}

}  // namespace kalvane
