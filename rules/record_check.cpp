/*
 * Compares the record read from a device with the expected one and lists the mismatches as texts.
 * Fields common to the chip types come first, then those of the block that belongs to the given
 * type. The serial comes last and is judged by its form, since it differs from device to device.
 * An empty list means that the device passed.
 */
#include "rules/record_check.h"

#include <cstdio>

#include "platform/code_page.h"
#include "rules/serial_number.h"

namespace kalvane {

namespace {

// A null pointer counts as an empty text, so a missing text and an empty one compare as equal.
std::string Text(const char* text) {
    return platform::Cp1250ToUtf8(text != nullptr ? text : "");
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Collects differences in the order of the calls. It keeps references to both records, so they
// must outlive it. The member pointers make sure that the same field is read from either side.
class Comparison {
public:
    Comparison(const FT_PROGRAM_DATA& expected, const FT_PROGRAM_DATA& found)
        : expected_(expected), found_(found) {}

    template <typename Field>
    void Number(const char* name, Field FT_PROGRAM_DATA::*field, bool hex = false) {
        // Fields of different widths are widened to unsigned, so that byte-wide ones are also
        // printed as numbers, not characters.
        const auto want = static_cast<unsigned>(expected_.*field);
        const auto have = static_cast<unsigned>(found_.*field);
        if (want != have)
            differences.push_back(
                {name, hex ? Hex(want) : std::to_string(want), hex ? Hex(have) : std::to_string(have)});
    }
    // A byte-wide flag: any non-zero value is set.
    void Flag(const char* name, UCHAR FT_PROGRAM_DATA::*field) {
        // Reduced to set or not set first, so 0xFF in one record matches 1 in the other.
        const bool want = expected_.*field != 0;
        const bool have = found_.*field != 0;
        if (want != have) differences.push_back({name, want ? "1" : "0", have ? "1" : "0"});
    }
    void String(const char* name, char* FT_PROGRAM_DATA::*field) {
        const std::string want = Text(expected_.*field);
        const std::string have = Text(found_.*field);
        if (want != have) differences.push_back({name, want, have});
    }

    std::vector<FieldDifference> differences;

private:
    const FT_PROGRAM_DATA& expected_;
    const FT_PROGRAM_DATA& found_;
};

}  // namespace

std::vector<FieldDifference> DifferingFields(const FT_PROGRAM_DATA& expected, const FT_PROGRAM_DATA& found,
                                             FT_DEVICE type, const std::string& prefix) {
    using P = FT_PROGRAM_DATA;
    Comparison c(expected, found);
    c.Number("VendorId", &P::VendorId, true);
    c.Number("ProductId", &P::ProductId, true);
    c.String("Manufacturer", &P::Manufacturer);
    c.String("Description", &P::Description);
    c.Number("MaxPower", &P::MaxPower);
    c.Number("SelfPowered", &P::SelfPowered);
    c.Number("RemoteWakeup", &P::RemoteWakeup);
    // The FT232R flag can stand for the other chip types too, because MakeProgrammingRecord gives
    // all three blocks the same value.
    bool serialEnabled = expected.SerNumEnableR != 0;
    if (type == FT_DEVICE_BM) {
        c.Flag("PullDownEnable", &P::PullDownEnable);
        c.Flag("SerNumEnable", &P::SerNumEnable);
    } else if (type == FT_DEVICE_2232C) {
        c.Flag("PullDownEnable5", &P::PullDownEnable5);
        c.Flag("SerNumEnable5", &P::SerNumEnable5);
    } else if (type == FT_DEVICE_232R) {
        c.Flag("PullDownEnableR", &P::PullDownEnableR);
        c.Flag("SerNumEnableR", &P::SerNumEnableR);
        c.Number("Cbus0", &P::Cbus0);
        c.Number("Cbus1", &P::Cbus1);
        c.Number("Cbus2", &P::Cbus2);
        c.Number("Cbus3", &P::Cbus3);
        c.Number("Cbus4", &P::Cbus4);
    }

    const std::string serial = found.SerialNumber != nullptr ? found.SerialNumber : "";
    // The prefix alone is not enough: with prefix "AB", the serial "AB" fails because at least one
    // byte must follow.
    const bool fits = serialEnabled
                          ? CounterTextOf(prefix, serial).has_value() && serial.size() > prefix.size() &&
                                serial.size() <= kFullSerialLength && !HasControlCharacter(serial)
                          : serial.empty();
    if (!fits)
        c.differences.push_back(
            {"SerialNumber", serialEnabled ? Text(prefix.c_str()) + "…" : "", Text(serial.c_str())});
    return c.differences;
}

}  // namespace kalvane
