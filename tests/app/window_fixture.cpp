/*
 * Runs a real TMainForm inside a temporary folder made for each test, with a simulated device
 * bench beside the settings file. SetUp supplies the paths and bench that the other methods use,
 * and Start must come before Close or SerNumText, which dereference the form. TearDown undoes the
 * process-wide changes: working directory and FTDI_BENCH.
 */
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/profile.h"

void WindowTest::SetUp() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/kalvane-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    previousDirectory_ = std::filesystem::current_path().string();
    std::filesystem::current_path(folder);
    settingsPath = folder + "/kalvane.ini";
    programPath = folder + "/kalvane";
    bench.emplace(folder + "/bench");
    bench->Init();
    setenv("FTDI_BENCH", bench->Folder().c_str(), 1);
}

void WindowTest::TearDown() {
    form.reset();
    std::filesystem::current_path(previousDirectory_);
    std::error_code ignored;
    // Without the owner's write permission the folder could not be emptied.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder, ignored);
    unsetenv("FTDI_BENCH");
}

void WindowTest::WriteSettings(const std::string& text) {
    std::ofstream file(settingsPath, std::ios::binary | std::ios::trunc);
    file << text;
}

TMainForm& WindowTest::Start(std::optional<std::vector<std::string>> parameters) {
    TStartup startup;
    startup.programPath = programPath;
    // Only nullopt selects the default pair; an empty vector starts the form without parameters.
    startup.parameters = parameters ? *parameters : std::vector<std::string>{"-I", settingsPath};
    form = std::make_unique<TMainForm>(boxes, startup);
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
    // The fallback tells a missing SN from an empty one.
    return platform::ProfileReader(settingsPath).ReadString("Serial", "SN", "<absent>");
}

std::string WindowTest::SerNumText() const {
    return form->SerNum->text().toStdString();
}

std::string WindowTest::ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WindowTest::Exists(const std::string& path) {
    return std::filesystem::exists(path);
}
