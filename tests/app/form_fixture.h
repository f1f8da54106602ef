// A temporary working folder with a simulated bench, a settings file and
// TMainForm started on them over recording controls and boxes: the form as
// a window runs it, without a toolkit, for the suites that are built for
// Linux and for Windows. The bench library is found as the platform finds
// it (LD_LIBRARY_PATH on Linux, the program's own folder on Windows).
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "app/Unit1.h"
#include "sim/bench.h"
#include "tests/app/recording_boxes.h"
#include "tests/app/recording_controls.h"
#include "tests/support/bench_folder.h"

namespace kalvane {

class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file (text as it stands in the file).
    void WriteSettings(const std::string& text);
    // Starts a new form with "-I <settings file>" on empty controls, as a
    // window opens; the form before it goes first.
    TMainForm& Start();
    // A second form on the same settings file, as another operator's
    // window, over its own controls and boxes.
    std::unique_ptr<TMainForm> StartAnother(RecordingControls& itsControls, RecordingBoxes& itsBoxes) const;
    // Closes the form as the operator would; true when it closed.
    bool Close() { return form->CloseQuery(); }

    // Attaches a device and returns its index.
    unsigned Attach(ftdi_bench::ChipType type = ftdi_bench::ChipType::FT232R);
    ftdi_bench::Device Device(unsigned index = 0) const { return bench->DeviceAt(index); }

    std::string StoredSerial() const;  // "SN" of "Serial", "<absent>" when absent
    // SerNum as the operator sees it (UTF-8), and a text the operator types
    // into it.
    std::string SerNumText() const;
    void TypeSerNum(const std::string& text);
    const std::string& LabelText(FormLabel label) const { return controls.Label(label); }
    // A path as the form shows it: with the system's own separators.
    static std::string ShownPath(const std::string& path);
    static std::string ReadFile(const std::string& path) { return test_support::ReadFile(path); }
    static bool Exists(const std::string& path) { return test_support::Exists(path); }

    std::string folder;                  // the working folder (the current directory)
    std::string settingsPath;            // folder + "/kalvane.ini"
    std::string programPath;             // folder + "/kalvane"
    ftdi_bench::Bench* bench = nullptr;  // the one in `folder`
    RecordingControls controls;
    RecordingBoxes boxes;
    std::unique_ptr<TMainForm> form;

private:
    std::optional<test_support::BenchFolder> benchFolder_;
    std::string previousDirectory_;
};

// 2026-12-15 at `hour`:`minute`:`second` local time, plus `milliseconds`:
// the log line shows these figures whatever the time zone.
std::chrono::system_clock::time_point LocalTimeAt(int hour, int minute, int second, int milliseconds = 0);

// The log line's date of LocalTimeAt(...), and its time at 00:00:01, in the
// regional settings the suites run with: the C conventions on Linux, the
// Czech ones of an operator's Windows (whose hour has no leading zero).
extern const std::string kLogDate;
extern const std::string kLogTimeOneSecondPastMidnight;

}  // namespace kalvane
