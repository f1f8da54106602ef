// Waiting for another library's socket (libpq's connection to the factory
// database) to be readable, for a bounded time: a server that stops
// answering must not hold a click for good.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/status.h"

namespace platform {

// Waits until `socket` (a file descriptor; a SOCKET on Windows) has data to
// read, or is closed or failed (a read then tells why), or `timeout` has
// passed. Ok when it may be read; Busy when the time passed first; Failed
// with the system's text otherwise. A signal that interrupts the wait
// does not end it before its time.
Status WaitToRead(std::intptr_t socket, std::chrono::milliseconds timeout);

}  // namespace platform
