// A long production run through the real main window on the simulated bench:
// 10,000 devices in a row must leave a complete, ordered log, the right next
// serial, no open handle or file descriptor, and no growth of memory.
#include <malloc.h>

#include <QApplication>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/qt/window_fixture.h"
#include "tests/support/serial_text.h"

namespace kalvane {

namespace {

constexpr long kDevices = 10000;
constexpr long kMemoryBaselineAfter = 1000;
constexpr long kMemoryMarginBytes = 2L << 20;

long OpenFileDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

struct MemoryUse {
    long residentBytes = 0;   // VmRSS
    long heapInUseBytes = 0;  // malloc's bytes in use
};

MemoryUse CurrentMemoryUse() {
    MemoryUse use;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) use.residentBytes = std::stol(line.substr(6)) * 1024;
    }
    use.heapInUseBytes = static_cast<long>(mallinfo2().uordblks);
    return use;
}

}  // namespace

using SoakTest = WindowTest;

TEST_F(SoakTest, TenThousandDevicesInARowLoseNothingAndLeakNothing) {
    Attach();
    WriteSettings(
        "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\nLogFile=production.log\r\n[USB]\r\nDescription=Soak\r\n");
    Start().show();
    QApplication::processEvents();
    const long descriptorsBefore = OpenFileDescriptors();

    MemoryUse baseline;
    for (long device = 1; device <= kDevices; ++device) {
        // A line hands over a new device each time: the window refuses to
        // program again the device it has just programmed.
        if (device > 1) {
            bench->Detach(0);
            Attach();
        }
        form->Controls().Button2->click();
        // Every device must end in exactly the one "done" box; the first
        // other outcome stops the run, since all later serials would differ.
        const bool programmed = boxes.boxes.size() == 1 && boxes.boxes[0].kind == BoxKind::Information &&
                                boxes.boxes[0].text == "Programování OK";
        ASSERT_TRUE(programmed) << "device " << device << ": " << ::testing::PrintToString(boxes.Texts());
        boxes.Clear();
        if (device == kMemoryBaselineAfter) baseline = CurrentMemoryUse();
    }
    const MemoryUse after = CurrentMemoryUse();

    std::istringstream log(ReadFile(folder + "/production.log"));
    long lines = 0;
    for (std::string line; std::getline(log, line, '\n'); ++lines) {
        const std::string expected = test_support::SerialText(lines + 1) + "\t";
        ASSERT_EQ(line.substr(0, expected.size()), expected) << "line " << lines + 1;
        ASSERT_EQ(line.back(), '\r') << "line " << lines + 1;
    }
    EXPECT_EQ(lines, kDevices);
    EXPECT_EQ(StoredSerial(), test_support::SerialText(kDevices + 1));
    EXPECT_EQ(bench->OpenHandleCount(), 0u);
    EXPECT_EQ(OpenFileDescriptors(), descriptorsBefore);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's quarantine holds freed memory back, so resident size
    // says nothing here; its leak check at exit takes this part.
    (void)after;
#else
    EXPECT_LE(after.residentBytes - baseline.residentBytes, kMemoryMarginBytes);
    EXPECT_LE(after.heapInUseBytes - baseline.heapInUseBytes, kMemoryMarginBytes);
#endif
}

}  // namespace kalvane
