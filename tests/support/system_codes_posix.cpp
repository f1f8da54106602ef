#include <cerrno>

#include "tests/support/system_codes.h"

namespace test_support {

const int kNoSuchFolderError = ENOENT;
const int kAccessDeniedError = EACCES;
const int kHeldByAnotherError = EWOULDBLOCK;
const int kLockedByAnotherError = EWOULDBLOCK;

}  // namespace test_support
