#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/socket_wait.h"

namespace platform {

Status WaitToRead(std::intptr_t socket, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watched{static_cast<int>(socket), POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
        if (ready > 0) return Status();
        if (ready == 0) return Status::Busy(ETIMEDOUT);
        if (errno != EINTR) return Status::Failed(errno);
    }
}

}  // namespace platform
