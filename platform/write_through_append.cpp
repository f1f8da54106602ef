#include "platform/write_through_append.h"

namespace platform {

Status AppendWriteThrough(const std::string& path, const std::string& bytes) {
    AppendFile file(path);
    if (!file.OpenResult().Ok()) return file.OpenResult();
    return file.Append(bytes);
}

}  // namespace platform
