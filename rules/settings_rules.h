// Settings keys and defaults, and the rules by which settings texts become
// integers and option flags. Texts are code page 1250 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvane {

namespace settings {

// Sections, keys and defaults of the settings file. Keys without a default
// constant default to the empty text.
inline constexpr char kSerialSection[] = "Serial";
inline constexpr char kPrefixKey[] = "Prefix";
inline constexpr char kDefaultPrefix[] = "J2";
inline constexpr char kSerialNumberKey[] = "SN";
inline constexpr char kLogFileKey[] = "LogFile";

inline constexpr char kUsbSection[] = "USB";
inline constexpr char kVendorIdKey[] = "VID";
inline constexpr std::int32_t kDefaultVendorId = 1027;
inline constexpr char kProductIdKey[] = "PID";
inline constexpr std::int32_t kDefaultProductId = 24577;
inline constexpr char kDescriptionKey[] = "Description";
inline constexpr char kMaxPowerKey[] = "MaxPower";
inline constexpr std::int32_t kDefaultMaxPower = 200;
inline constexpr char kSpecialOptionsKey[] = "SpecialOptions";

}  // namespace settings

// Reads `text` as a whole as a signed 32-bit integer: any number of leading
// blanks (the space only), at most one sign, then either decimal digits whose
// signed value lies in the int32 range, or a hexadecimal introducer ("$", "x",
// "X", "0x", "0X") and hexadecimal digits worth at most FFFFFFFF. A
// hexadecimal value is taken as two's complement and negated modulo 2^32
// after a minus sign, so "$FFFFFFFF" is -1 and "-$80000000" is INT32_MIN.
// Nothing may follow the last digit. Returns false, leaving `value`
// untouched, when the text does not match.
bool ReadIntegerText(const std::string& text, std::int32_t& value);

// The low 16 bits of `value`: negative values and values above 65535 wrap.
std::uint16_t Low16(std::int32_t value);

// Splits an option list into items. Commas and runs of white space (bytes 1
// to 32) separate items; an item that begins with a double quote runs to the
// matching closing quote, loses its quotes, and has each doubled quote inside
// it stand for one. Two commas with only white space between them, a leading
// comma and a comma as the very last byte each give an empty item; an empty
// or blank list gives no item. An opening quote without a closing one makes
// the rest of the text, from after the quote, the last item.
std::vector<std::string> SplitOptionList(const std::string& list);

// `text` without its leading and trailing bytes 0 to 32.
std::string TrimControlCharacters(const std::string& text);

// The option flags of the settings file, all false before a list is applied.
struct OptionFlags {
    bool noPnp = false;
    bool pullDowns = false;
    bool noRemoteWakeup = false;
    bool selfPowered = false;
    bool noSerialNumber = false;
    bool storeChipId = false;
};

// Applies one option-list item: trimmed of bytes 0 to 32 and with a to z
// turned to upper case (no other byte changes), it must equal one of the
// keywords NOPNP, PNP, PULLDOWNS, PULLUPS, NOREMOTEWAKEUP, REMOTEWAKEUP,
// SELFPOWERED, NOSERIALNUMBER, STORECHIPID, whose flag it then sets or
// clears. Returns false, leaving `flags` unchanged, for anything else,
// the empty item included.
bool ApplyOptionKeyword(const std::string& item, OptionFlags& flags);

}  // namespace kalvane
