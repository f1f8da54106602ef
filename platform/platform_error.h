// The one exception type of the platform layer. It is raised only for the
// failures the system lets escape an event handler: the settings file that
// cannot be written and the chip-ID library file that cannot be read. Its
// message is the text the operator sees.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform
