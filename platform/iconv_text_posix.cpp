#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/iconv_text.h"

namespace platform {

std::size_t OneByte(const char*, std::size_t) {
    return 1;
}

std::optional<std::string> ConvertWithIconv(const std::string& text, const char* fromCode, const char* toCode,
                                            const std::string& replacement, UnconvertibleLength skipLength) {
    const iconv_t converter = iconv_open(toCode, fromCode);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;

    std::string converted;
    char* in = const_cast<char*>(text.data());  // iconv's signature; it does not write the input
    std::size_t inLeft = text.size();
    char buffer[1024];
    for (;;) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        // With no input left, this call writes what a stateful character set
        // still owes (its shift back to the initial state).
        const std::size_t result = inLeft > 0 ? iconv(converter, &in, &inLeft, &out, &outLeft)
                                              : iconv(converter, nullptr, nullptr, &out, &outLeft);
        const int error = errno;
        converted.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0 && out == buffer) break;
            continue;
        }
        if (error == E2BIG) continue;
        // EILSEQ or EINVAL: a character that cannot be converted, or one cut
        // off by the end of the text.
        converted += replacement;
        const std::size_t skipped = std::min(skipLength(in, inLeft), inLeft);
        in += skipped;
        inLeft -= skipped;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return converted;
}

}  // namespace platform
