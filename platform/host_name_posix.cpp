#include <limits.h>
#include <unistd.h>

#include "platform/host_name.h"

namespace platform {

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

}  // namespace platform
