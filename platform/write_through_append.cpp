#include "platform/write_through_append.h"

namespace platform {

AppendResult AppendWriteThrough(const std::string& path, const std::string& bytes) {
    AppendFile file(path);
    if (file.OpenResult().outcome != AppendResult::Outcome::Written) return file.OpenResult();
    return file.Append(bytes);
}

}  // namespace platform
