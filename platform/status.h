// What a platform call reports to a caller that handles its failure, in one
// shape on every platform: ok, or the kind of failure and the system's text
// for it. The layer's one other shape is PlatformError (platform_error.h):
// the failures that escape to the front as the system's own exceptions
// would.
#pragma once

#include <string>

namespace platform {

class Status {
public:
    enum class Code { Ok, NotFound, Busy, Failed };

    // Ok.
    Status() = default;
    // A failure of kind `code`, told by the system's text (SystemErrorText)
    // of `errorCode`: an errno value on POSIX, a GetLastError() value on
    // Windows.
    static Status NotFound(int errorCode) { return Status(Code::NotFound, errorCode); }
    static Status Busy(int errorCode) { return Status(Code::Busy, errorCode); }
    static Status Failed(int errorCode) { return Status(Code::Failed, errorCode); }

    bool Ok() const { return code_ == Code::Ok; }
    bool IsNotFound() const { return code_ == Code::NotFound; }
    bool IsBusy() const { return code_ == Code::Busy; }
    Code GetCode() const { return code_; }
    // The system's text of the failure; empty when ok.
    const std::string& SystemText() const { return systemText_; }

private:
    Status(Code code, int errorCode);

    Code code_ = Code::Ok;
    std::string systemText_;
};

}  // namespace platform
