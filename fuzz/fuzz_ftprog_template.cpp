// Reads arbitrary bytes as an FT_PROG template and imports what it gives
// into settings with a counter, then checks that every key it would set can
// be stored so that it reads back, that a Description fits the chip's
// budget, and that a new prefix never meets a counter of another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile_text.h"
#include "rules/ftprog_template.h"
#include "rules/template_xml.h"

namespace kalvane {

int FuzzOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const TemplateReading reading = ReadTemplateXml(bytes);
    if (reading.error != TemplateReading::Error::None) {
        if (!reading.fields.empty()) abort();
        return 0;
    }
    TemplateTargets targets;
    targets.prefix = "J2";
    targets.serialNumber = "J2000041";
    targets.specialOptions = "STORECHIPID,\"NOPNP\"";
    const TemplateImport import = ImportTemplate(reading.fields, targets);
    if (import.refusal && !import.settings.empty()) abort();
    for (const TemplateSetting& setting : import.settings) {
        if (!platform::ProfileEntryReadsBack(setting.section, setting.key, setting.newValue)) abort();
        if (setting.key == "Prefix" && setting.newValue != "J2") abort();
        if (setting.key == "Description" && setting.newValue.size() > 34) abort();
    }
    return 0;
}

}  // namespace kalvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kalvane::FuzzOneInput(data, size);
}
