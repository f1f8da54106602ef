// The program path at start-up: a failure is an error box, not an abort.
#include "app/startup_path.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "tests/app/recording_boxes.h"

namespace kalvane {

TEST(ProgramPathOrReport, AFailureIsReportedInAnErrorBoxTitledByTheCommand) {
    RecordingBoxes boxes;
    EXPECT_EQ(ProgramPathOrReport([] { return std::string("/opt/kalvane/bin/kalvane"); }, "kalvane", boxes),
              std::optional<std::string>("/opt/kalvane/bin/kalvane"));
    EXPECT_TRUE(boxes.boxes.empty());

    // The command's folder, with this platform's separator, is not part of
    // the title.
    const std::string command = std::string("bin") + platform::kPathSeparators[0] + "Kalvane.bin";
    const auto failing = []() -> std::string { throw std::runtime_error("Cannot read /proc/self/exe"); };
    EXPECT_EQ(ProgramPathOrReport(failing, command, boxes), std::nullopt);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].title, "Kalvane");
    EXPECT_EQ(boxes.boxes[0].text, "Cannot read /proc/self/exe.");
}

}  // namespace kalvane
