#include "platform/code_page.h"
#include "platform/iconv_text.h"
#include "platform/platform_error.h"

namespace platform {
namespace {

std::string Convert(const std::string& text, const char* fromCode, const char* toCode,
                    const std::string& replacement, UnconvertibleLength skipLength) {
    std::optional<std::string> converted = ConvertWithIconv(text, fromCode, toCode, replacement, skipLength);
    if (!converted) throw PlatformError(std::string("No conversion from ") + fromCode + " to " + toCode);
    return *std::move(converted);
}

}  // namespace

std::string Cp1250ToUtf8(const std::string& text) {
    return Convert(text, "CP1250", "UTF-8", "\xEF\xBF\xBD", OneByte);
}

std::string Utf8ToCp1250(const std::string& text) {
    return Convert(text, "UTF-8", "CP1250", "?", Utf8CharacterLength);
}

}  // namespace platform
