// The one exception type of the bench model. Its message is one line that
// names the bench file or the request at fault.
#pragma once

#include <stdexcept>

namespace ftdi_bench {

class BenchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ftdi_bench
