// A temporary working folder with a simulated bench, a settings file and a
// main window started on them, for the window tests. The bench libraries are
// on LD_LIBRARY_PATH (set by the test's environment).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qt/qt_main_form.h"
#include "sim/bench.h"
#include "tests/app/recording_boxes.h"
#include "tests/support/bench_folder.h"

namespace kalvane {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file (text as it stands in the file).
    void WriteSettings(const std::string& text);
    // Starts the window with "-I <settings file>" unless other parameters
    // are given.
    QtMainForm& Start(std::optional<std::vector<std::string>> parameters = std::nullopt);
    // Closes the window as the operator would; true when it closed.
    bool Close();

    // Attaches a device and returns its index.
    unsigned Attach(ftdi_bench::ChipType type = ftdi_bench::ChipType::FT232R);
    ftdi_bench::Device Device(unsigned index = 0) const { return bench->DeviceAt(index); }

    std::string StoredSerial() const;  // "SN" of "Serial", "<absent>" when absent
    std::string SerNumText() const;
    static std::string ReadFile(const std::string& path) { return test_support::ReadFile(path); }
    static bool Exists(const std::string& path) { return test_support::Exists(path); }

    std::string folder;                  // the working folder (the current directory)
    std::string settingsPath;            // folder + "/kalvane.ini"
    std::string programPath;             // folder + "/kalvane"
    ftdi_bench::Bench* bench = nullptr;  // the one in `folder`
    RecordingBoxes boxes;
    std::unique_ptr<QtMainForm> form;

private:
    std::optional<test_support::BenchFolder> benchFolder_;
    std::string previousDirectory_;
};

}  // namespace kalvane
