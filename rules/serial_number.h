// The serial-number scheme: a prefix followed by a decimal counter filled
// with zeros on the left, at most 8 bytes in all. The counter text is the
// counter without the prefix but with its leading zeros, as the operator sees
// it. All lengths count bytes; the prefix is compared byte by byte.
#pragma once

#include <optional>
#include <string>

namespace kalvane {

// The longest full serial number a device takes.
inline constexpr std::size_t kFullSerialLength = 8;

struct FullSerial {
    std::string text;  // at most kFullSerialLength bytes
    bool tooLong;      // the filled serial was longer and has been cut
};

// `prefix` followed by `counterText`, the counter filled with "0" on the
// left up to 8 minus the prefix length (no filling when the prefix has 8 or
// more bytes). A result longer than 8 bytes is cut to its first 8 and marked
// `tooLong`; the caller tells the operator. Neither text is trimmed or
// checked for digits.
FullSerial FormFullSerial(const std::string& prefix, const std::string& counterText);

// The same text uncut: what the settings file stores for the counter, so
// that a counter too long for a device stays too long after a restart.
std::string FilledSerial(const std::string& prefix, const std::string& counterText);

// True when `text` holds a control character (a byte below 0x20, or 0x7F):
// such a serial number is never programmed, logged or stored.
bool HasControlCharacter(const std::string& text);

// The counter text of `fullSerial`: the bytes after the prefix, leading
// zeros kept. Gives nullopt when `fullSerial` does not begin with `prefix`
// exactly (upper and lower case differ). With an empty prefix every text
// passes unchanged.
std::optional<std::string> CounterTextOf(const std::string& prefix, const std::string& fullSerial);

// The full serial number of the device after the one with `fullSerial`. The
// bytes after the first prefix-length bytes (whatever they are) are read by
// the integer reading rule, increased by one, written in decimal and filled
// with "0" on the left, in front of any minus sign, to 8 minus the prefix
// length; the result is `prefix` followed by that text and is not cut, so it
// may be one byte longer than 8. When those bytes cannot be read, the result
// is those bytes unchanged, without the prefix, so that the caller's prefix
// check reports it. The sum is computed in 64 bits and cannot wrap.
std::string NextSerialText(const std::string& prefix, const std::string& fullSerial);

// The full serial number after `fullSerial` as NextSerialText gives it, or
// nullopt when the counter bytes cannot be read, so that the counter cannot
// be advanced at all.
std::optional<std::string> FollowingSerial(const std::string& prefix, const std::string& fullSerial);

// True when `serial` and `reference` both begin with `prefix` and the counter
// of `serial`, read by the integer reading rule, is smaller than that of
// `reference`: a device that carries a serial below the stored next one was
// programmed from an older counter. False when either cannot be read.
bool SerialIsBelow(const std::string& prefix, const std::string& serial, const std::string& reference);

// True when a stored next serial `storedSerial` gives the counter nothing to
// go on: it is empty, lacks the prefix, or is the prefix alone. The series
// must then not restart silently at zero.
bool GivesNoCounter(const std::string& prefix, const std::string& storedSerial);

}  // namespace kalvane
