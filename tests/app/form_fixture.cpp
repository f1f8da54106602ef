#include "tests/app/form_fixture.h"

#include <filesystem>
#include <fstream>

#include "platform/code_page.h"
#include "platform/profile.h"

namespace kalvane {

// SetUp changes state of the whole process: the working folder (the form
// reads and writes relative to it) and FTDI_BENCH (set by BenchFolder). That
// is safe because ctest runs each case in a process of its own; when the
// executable runs several cases itself, they run one after another, and
// TearDown puts both back.
void FormTest::SetUp() {
    benchFolder_.emplace();
    folder = benchFolder_->Folder();
    bench = &benchFolder_->Bench();
    previousDirectory_ = std::filesystem::current_path().string();
    std::filesystem::current_path(folder);
    settingsPath = folder + "/kalvane.ini";
    programPath = folder + "/kalvane";
}

void FormTest::TearDown() {
    form.reset();
    std::filesystem::current_path(previousDirectory_);
    bench = nullptr;
    benchFolder_.reset();
}

void FormTest::WriteSettings(const std::string& text) {
    std::ofstream file(settingsPath, std::ios::binary | std::ios::trunc);
    file << text;
}

TMainForm& FormTest::Start() {
    form.reset();
    controls = RecordingControls();
    form = StartAnother(controls, boxes);
    return *form;
}

std::unique_ptr<TMainForm> FormTest::StartAnother(RecordingControls& itsControls,
                                                  RecordingBoxes& itsBoxes) const {
    Startup startup;
    startup.programPath = programPath;
    startup.parameters = {"-I", settingsPath};
    auto started = std::make_unique<TMainForm>(itsControls, itsBoxes, startup);
    started->Shown();
    return started;
}

unsigned FormTest::Attach(ftdi_bench::ChipType type) {
    ftdi_bench::DeviceSpec spec;
    spec.type = type;
    return bench->Attach(spec);
}

std::string FormTest::StoredSerial() const {
    return platform::ProfileReader(settingsPath).ReadString("Serial", "SN", "<absent>");
}

// The controls keep the counter in code page 1250, as the form gives it;
// the window shows it, and takes the operator's text, in Unicode.
std::string FormTest::SerNumText() const {
    return platform::Cp1250ToUtf8(controls.counter);
}

void FormTest::TypeSerNum(const std::string& text) {
    controls.counter = platform::Utf8ToCp1250(text);
}

std::string FormTest::ShownPath(const std::string& path) {
    return std::filesystem::path(path).make_preferred().string();
}

std::chrono::system_clock::time_point LocalTimeAt(int hour, int minute, int second, int milliseconds) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) +
           std::chrono::milliseconds(milliseconds);
}

#ifdef _WIN32
const std::string kLogDate = "15. 12. 2026";
const std::string kLogTimeOneSecondPastMidnight = "0:00:01";
#else
const std::string kLogDate = "12/15/26";
const std::string kLogTimeOneSecondPastMidnight = "00:00:01";
#endif

}  // namespace kalvane
