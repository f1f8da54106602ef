#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/iconv_text.h"
#include "platform/regional_time.h"

namespace platform {
namespace {

// The locale whose date and time conventions are used, and the character
// set its texts (month names, AM/PM designators) come in.
class TimeLocale {
public:
    explicit TimeLocale(const char* name)
        : locale_(OpenTimeLocale(name)), codeset_(nl_langinfo_l(CODESET, locale_)) {}
    ~TimeLocale() { freelocale(locale_); }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    std::string Format(const std::tm& local, nl_item pattern) const {
        const char* format = nl_langinfo_l(pattern, locale_);
        if (*format == '\0') return std::string();
        // strftime gives 0 both for a full buffer and for an empty result.
        std::string text(64, '\0');
        std::size_t length = 0;
        while ((length = strftime_l(text.data(), text.size(), format, &local, locale_)) == 0 &&
               text.size() < 4096) {
            text.resize(text.size() * 2);
        }
        text.resize(length);
        if (codeset_ == "UTF-8") return text;
        std::optional<std::string> utf8 =
            ConvertWithIconv(text, codeset_.c_str(), "UTF-8", "\xEF\xBF\xBD", OneByte);
        return utf8 ? *std::move(utf8) : text;
    }

private:
    // The locale `name`, or the C locale when `name` is not installed.
    static locale_t OpenTimeLocale(const char* name) {
        const locale_t opened = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
        if (opened != static_cast<locale_t>(nullptr)) return opened;
        return newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }

    locale_t locale_;
    std::string codeset_;
};

std::unique_ptr<TimeLocale>& AdoptedTimeLocale() {
    static std::unique_ptr<TimeLocale> adopted = std::make_unique<TimeLocale>("C");
    return adopted;
}

// The locale name for dates and times, by the POSIX order of precedence.
const char* TimeLocaleNameFromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

}  // namespace

void AdoptRegionalTimeSettings() {
    AdoptedTimeLocale() = std::make_unique<TimeLocale>(TimeLocaleNameFromEnvironment());
}

std::string FormatShortDate(const std::tm& local) {
    return AdoptedTimeLocale()->Format(local, D_FMT);
}

std::string FormatLongTime(const std::tm& local) {
    return AdoptedTimeLocale()->Format(local, T_FMT);
}

std::tm ToLocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace platform
