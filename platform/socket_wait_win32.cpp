#include <winsock2.h>

#include <algorithm>
#include <climits>

#include "platform/socket_wait.h"

namespace platform {

Status WaitToRead(std::intptr_t socket, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        WSAPOLLFD watched{static_cast<SOCKET>(socket), POLLRDNORM, 0};
        const int ready = WSAPoll(&watched, 1, static_cast<INT>(std::clamp<long long>(left, 0, INT_MAX)));
        if (ready > 0) return Status();
        if (ready == 0) return Status::Busy(WSAETIMEDOUT);
        if (WSAGetLastError() != WSAEINTR) return Status::Failed(WSAGetLastError());
    }
}

}  // namespace platform
