#include "app/serial_number.h"

#include <cstdint>

#include "app/settings_rules.h"

namespace {

// `text` filled with "0" on the left up to the counter width that `prefix`
// leaves.
std::string FillToCounterWidth(const std::string& prefix, std::string text) {
    if (prefix.size() < kFullSerialLength) {
        const std::size_t width = kFullSerialLength - prefix.size();
        if (text.size() < width) text.insert(0, width - text.size(), '0');
    }
    return text;
}

// The bytes of `text` after its first `count` bytes; empty when the text is
// not longer than `count`.
std::string After(const std::string& text, std::size_t count) {
    return text.size() > count ? text.substr(count) : std::string();
}

}  // namespace

FullSerial FormFullSerial(const std::string& prefix, const std::string& counterText) {
    FullSerial serial{prefix + FillToCounterWidth(prefix, counterText), false};
    if (serial.text.size() > kFullSerialLength) {
        serial.text.resize(kFullSerialLength);
        serial.tooLong = true;
    }
    return serial;
}

std::optional<std::string> CounterTextOf(const std::string& prefix, const std::string& fullSerial) {
    if (fullSerial.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return After(fullSerial, prefix.size());
}

std::string NextSerialText(const std::string& prefix, const std::string& fullSerial) {
    std::string counter = After(fullSerial, prefix.size());
    std::int32_t value = 0;
    if (!ReadIntegerText(counter, value)) return counter;
    const std::int64_t next = static_cast<std::int64_t>(value) + 1;
    return prefix + FillToCounterWidth(prefix, std::to_string(next));
}
