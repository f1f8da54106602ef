/*
 * Joins a prefix and a counter into a serial number, takes them apart again and steps the counter.
 * FilledSerial does the joining for the others, so programmed, stored and following serials share
 * one filling rule. On the way back the bytes after the prefix go through ReadIntegerText, which
 * also takes signs and hexadecimal. Nothing is kept between calls.
 */
#include "rules/serial_number.h"

#include <algorithm>
#include <cstdint>

#include "rules/settings_rules.h"

namespace kalvane {

namespace {

// `text` filled with "0" on the left up to the counter width that `prefix`
// leaves.
std::string FillToCounterWidth(const std::string& prefix, std::string text) {
    if (prefix.size() < kFullSerialLength) {
        // With prefix "J2" the width is 6, so "41" becomes "000041". A longer counter passes
        // through whole.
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

std::string FilledSerial(const std::string& prefix, const std::string& counterText) {
    return prefix + FillToCounterWidth(prefix, counterText);
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char byte) {
        // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20; the
        // cast keeps accented letters from counting as control characters.
        const auto value = static_cast<unsigned char>(byte);
        return value < 0x20 || value == 0x7F;
    });
}

FullSerial FormFullSerial(const std::string& prefix, const std::string& counterText) {
    // "J2" with "1234567" makes 9 bytes, is cut to "J2123456" and marked.
    FullSerial serial{FilledSerial(prefix, counterText), false};
    if (serial.text.size() > kFullSerialLength) {
        serial.text.resize(kFullSerialLength);
        serial.tooLong = true;
    }
    return serial;
}

std::optional<std::string> CounterTextOf(const std::string& prefix, const std::string& fullSerial) {
    // A serial shorter than the prefix compares unequal, so it gives nullopt too.
    if (fullSerial.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return After(fullSerial, prefix.size());
}

std::optional<std::string> FollowingSerial(const std::string& prefix, const std::string& fullSerial) {
    std::int32_t value = 0;
    if (!ReadIntegerText(After(fullSerial, prefix.size()), value)) return std::nullopt;
    // "J2000009" leads to "J2000010". A hexadecimal counter goes on in decimal: "J2x0001F" reads
    // as 31 and leads to "J2000032".
    const std::int64_t next = static_cast<std::int64_t>(value) + 1;
    return FilledSerial(prefix, std::to_string(next));
}

std::string NextSerialText(const std::string& prefix, const std::string& fullSerial) {
    return FollowingSerial(prefix, fullSerial).value_or(After(fullSerial, prefix.size()));
}

bool SerialIsBelow(const std::string& prefix, const std::string& serial, const std::string& reference) {
    const auto serialCounter = CounterTextOf(prefix, serial);
    const auto referenceCounter = CounterTextOf(prefix, reference);
    std::int32_t serialValue = 0;
    std::int32_t referenceValue = 0;
    // The order matters: both optionals are tested before they are dereferenced. The comparison is
    // between numbers, so fill and notation play no part.
    return serialCounter && referenceCounter && ReadIntegerText(*serialCounter, serialValue) &&
           ReadIntegerText(*referenceCounter, referenceValue) && serialValue < referenceValue;
}

bool GivesNoCounter(const std::string& prefix, const std::string& storedSerial) {
    const auto counter = CounterTextOf(prefix, storedSerial);
    return !counter || counter->empty();
}

}  // namespace kalvane
