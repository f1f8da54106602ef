#include "platform/platform_error.h"
#include "platform/system_error_text.h"
#include "platform/wide_text_win32.h"

namespace platform {

// The wide form of the system text, turned into UTF-8 like every text the
// platform layer gives, so that "file name: text" is one encoding.
std::string SystemErrorText(int errorCode) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? FromWide(std::wstring(text, length), CP_UTF8, '?')
                                     : "Error " + std::to_string(errorCode);
    LocalFree(text);
    return WithoutTrailingNoise(message);
}

PlatformError SystemError(const std::string& context, int errorCode) {
    return PlatformError(context + ": " + SystemErrorText(errorCode));
}

}  // namespace platform
