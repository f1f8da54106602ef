// Stores the key SN of the section Serial in a settings file again and again,
// counting up from a start number, and writes each number to standard output
// once its store has completed. The crash test kills it at random moments.
//
// Usage: settings_store_loop <settings file> <first number>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform_error.h"
#include "platform/profile.h"
#include "tests/support/serial_text.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <settings file> <first number>\n", argv[0]);
        return 2;
    }
    const std::string settingsFile = argv[1];
    for (long number = std::strtol(argv[2], nullptr, 10);; ++number) {
        try {
            platform::WriteProfileString(settingsFile, "Serial", "SN", test_support::SerialText(number));
        } catch (const platform::PlatformError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        const std::string acknowledgement = std::to_string(number) + "\n";
        if (write(STDOUT_FILENO, acknowledgement.data(), acknowledgement.size()) !=
            static_cast<ssize_t>(acknowledgement.size())) {
            return 1;
        }
    }
}
