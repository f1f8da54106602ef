#include "platform/code_page.h"
#include "platform/wide_text_win32.h"

namespace platform {
namespace {

constexpr UINT kCentralEuropean = 1250;

}  // namespace

std::string Cp1250ToUtf8(const std::string& text) {
    return FromWide(ToWide(text, kCentralEuropean), CP_UTF8, '?');
}

std::string Utf8ToCp1250(const std::string& text) {
    return FromWide(ToWide(text, CP_UTF8), kCentralEuropean, '?');
}

}  // namespace platform
