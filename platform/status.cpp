#include "platform/status.h"

#include "platform/system_error_text.h"

namespace platform {

Status::Status(Code code, int errorCode) : code_(code), systemText_(SystemErrorText(errorCode)) {}

}  // namespace platform
