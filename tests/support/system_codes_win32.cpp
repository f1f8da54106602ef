#include <windows.h>

#include "tests/support/system_codes.h"

namespace test_support {

const int kNoSuchFolderError = ERROR_PATH_NOT_FOUND;
const int kAccessDeniedError = ERROR_ACCESS_DENIED;
const int kHeldByAnotherError = ERROR_SHARING_VIOLATION;
const int kLockedByAnotherError = ERROR_LOCK_VIOLATION;

}  // namespace test_support
