// The store loop that the crash test kills: stores the key SN of the section
// Serial in a settings file again and again, counting up, and reports each
// number once its store has completed. It runs in a child process made by
// fork, so that a kill may land anywhere in a store and the next run starts
// at once.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "tests/support/serial_text.h"

namespace platform {

// Writes "ready" to `acknowledgements` before the first store, then stores
// SerialText(number) for number = `firstNumber`, `firstNumber` + 1, ... and
// writes each number as a line once its store has completed. Returns only
// when a store or a report fails: 1.
inline int StoreCountingUp(const std::string& settingsFile, long firstNumber, int acknowledgements) {
    const auto report = [acknowledgements](const std::string& line) {
        return write(acknowledgements, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    if (!report("ready\n")) return 1;
    for (long number = firstNumber;; ++number) {
        try {
            WriteProfileString(settingsFile, "Serial", "SN", test_support::SerialText(number));
        } catch (const PlatformError&) {
            return 1;
        }
        if (!report(std::to_string(number) + "\n")) return 1;
    }
}

}  // namespace platform
