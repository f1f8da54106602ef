/*
 * Copies fields between FT_PROGRAM_DATA and EepromContents by walking tables instead of using
 * separate code for each chip. An entry ties a record field to its place in the contents; BlocksOf
 * picks the tables for a chip type, ForEachLink skips those newer than the record's Version, and
 * std::visit hands each entry to Take for programming or Give for reading back. Both directions
 * use the same tables, so a new entry works both ways unless it is ReportedOnly. The texts are
 * handled outside the tables because of null pointers and buffer sizes.
 */
#include "program_data.h"

#include <algorithm>
#include <cstring>
#include <variant>
#include <vector>

namespace eeprom {
namespace {

constexpr std::uint8_t kFt232rEndpointSize = 0x40;

// A field of FT_PROGRAM_DATA and the field of the contents it maps to.
// Programming converts with static_cast (any non-zero flag is true);
// reading back writes a flag as 1 or 0.
template <typename Record, typename Contents>
struct Same {
    // Pointers to members name the fields without an object; Take and Give supply the two objects.
    Record FT_PROGRAM_DATA::*record;
    Contents EepromContents::*contents;
};
// One bit of EepromContents::invertedLines.
struct InvertBit {
    UCHAR FT_PROGRAM_DATA::*record;
    // Must stay within 0 to 7, as Take narrows the shifted bit to one byte.
    unsigned bit;
};
// One pin of EepromContents::cbus.
struct CbusPin {
    UCHAR FT_PROGRAM_DATA::*record;
    // Used directly as an index into the cbus array, with no bounds check.
    std::size_t pin;
};
// A field that reading reports but programming does not take.
struct ReportedOnly {
    UCHAR FT_PROGRAM_DATA::*record;
    std::uint8_t EepromContents::*contents;
};
using Link = std::variant<Same<WORD, std::uint16_t>, Same<WORD, bool>, Same<UCHAR, bool>, InvertBit, CbusPin,
                          ReportedOnly>;

// The links of a block of FT_PROGRAM_DATA, which count from `version` on.
struct Block {
    // The lowest record Version that carries the block: 0 admits every record, while 2 shuts out a
    // record of Version 1.
    DWORD version;
    std::vector<Link> links;
};

using P = FT_PROGRAM_DATA;
using C = EepromContents;

// MaxPower crosses in milliamps; the halving into the image's units is left to the image code.
const Block kIdentity = {0,
                         {
                             Same<WORD, std::uint16_t>{&P::VendorId, &C::vendorId},
                             Same<WORD, std::uint16_t>{&P::ProductId, &C::productId},
                             Same<WORD, std::uint16_t>{&P::MaxPower, &C::maxPowerMilliamps},
                             Same<WORD, bool>{&P::SelfPowered, &C::selfPowered},
                             Same<WORD, bool>{&P::RemoteWakeup, &C::remoteWakeup},
                         }};
const Block kFt232bOptions = {0,
                              {
                                  Same<UCHAR, bool>{&P::PullDownEnable, &C::pullDownsInSuspend},
                                  Same<UCHAR, bool>{&P::SerNumEnable, &C::serialNumberEnabled},
                                  Same<UCHAR, bool>{&P::USBVersionEnable, &C::usbVersionEnabled},
                                  Same<WORD, std::uint16_t>{&P::USBVersion, &C::usbVersion},
                              }};
// With a Version 0 record an FT2232C gets the identity alone, and these contents fields keep their
// defaults.
const Block kFt2232cOptions = {1,
                               {
                                   Same<UCHAR, bool>{&P::PullDownEnable5, &C::pullDownsInSuspend},
                                   Same<UCHAR, bool>{&P::SerNumEnable5, &C::serialNumberEnabled},
                                   Same<UCHAR, bool>{&P::USBVersionEnable5, &C::usbVersionEnabled},
                                   Same<WORD, std::uint16_t>{&P::USBVersion5, &C::usbVersion},
                               }};
// Every later family takes the pull-downs and the serial-number flag from
// the base block, and nothing else of a Version 2 record beyond the identity.
const Block kLaterFamilyOptions = {0,
                                   {
                                       Same<UCHAR, bool>{&P::PullDownEnable, &C::pullDownsInSuspend},
                                       Same<UCHAR, bool>{&P::SerNumEnable, &C::serialNumberEnabled},
                                   }};
// The FT232R takes the USB version from the FT232B's fields.
const Block kFt232rUsbVersion = {0,
                                 {
                                     Same<UCHAR, bool>{&P::USBVersionEnable, &C::usbVersionEnabled},
                                     Same<WORD, std::uint16_t>{&P::USBVersion, &C::usbVersion},
                                 }};
// The Invert fields go in the order of their bits in the image.
const Block kFt232rOptions = {2,
                              {
                                  Same<UCHAR, bool>{&P::UseExtOsc, &C::externalOscillator},
                                  Same<UCHAR, bool>{&P::HighDriveIOs, &C::highDriveIOs},
                                  ReportedOnly{&P::EndPointSize, &C::endpointSize},
                                  Same<UCHAR, bool>{&P::PullDownEnableR, &C::pullDownsInSuspend},
                                  Same<UCHAR, bool>{&P::SerNumEnableR, &C::serialNumberEnabled},
                                  InvertBit{&P::InvertTXD, 0},
                                  InvertBit{&P::InvertRXD, 1},
                                  InvertBit{&P::InvertRTS, 2},
                                  InvertBit{&P::InvertCTS, 3},
                                  InvertBit{&P::InvertDTR, 4},
                                  InvertBit{&P::InvertDSR, 5},
                                  InvertBit{&P::InvertDCD, 6},
                                  InvertBit{&P::InvertRI, 7},
                                  CbusPin{&P::Cbus0, 0},
                                  CbusPin{&P::Cbus1, 1},
                                  CbusPin{&P::Cbus2, 2},
                                  CbusPin{&P::Cbus3, 3},
                                  CbusPin{&P::Cbus4, 4},
                              }};

// The blocks of the record that a chip of `type` takes, the identity first.
std::vector<const Block*> BlocksOf(ChipType type) {
    // Without a default label, a compiler that warns about unhandled enumerators can point here
    // when a ChipType is added. Until it has a case, such a type gets only the identity.
    switch (type) {
        case ChipType::FT232B:
            return {&kIdentity, &kFt232bOptions};
        case ChipType::FT2232C:
            return {&kIdentity, &kFt2232cOptions};
        case ChipType::FT232R:
            return {&kIdentity, &kFt232rUsbVersion, &kFt232rOptions};
        case ChipType::FT2232H:
        case ChipType::FT4232H:
        case ChipType::FT232H:
        case ChipType::FTX:
            return {&kIdentity, &kLaterFamilyOptions};
    }
    return {&kIdentity};
}

// Programming: the record's field into the contents.
struct Take {
    // The members are references, so the const call operators can still write to the contents, and
    // both objects must outlive the walk.
    const FT_PROGRAM_DATA& data;
    EepromContents& c;

    template <typename Record, typename Contents>
    void operator()(const Same<Record, Contents>& link) const {
        c.*link.contents = static_cast<Contents>(data.*link.record);
    }
    void operator()(const InvertBit& link) const {
        // Bits are only ever set, so invertedLines must start out clear. A non-zero InvertRXD, bit
        // 1, adds 0x02.
        if (data.*link.record != 0) c.invertedLines |= static_cast<std::uint8_t>(1u << link.bit);
    }
    void operator()(const CbusPin& link) const { c.cbus[link.pin] = data.*link.record; }
    // std::visit needs an overload for every alternative, so this one has to exist although it
    // does nothing; ContentsFromProgramData sets the endpoint size itself.
    void operator()(const ReportedOnly& /*link*/) const {}
};

// Reading back: the contents into the record's field.
struct Give {
    const EepromContents& c;
    FT_PROGRAM_DATA& data;

    template <typename Record, typename Contents>
    void operator()(const Same<Record, Contents>& link) const {
        data.*link.record = static_cast<Record>(c.*link.contents);
    }
    void operator()(const InvertBit& link) const {
        // Each line gets its own bit as 0 or 1: an invertedLines of 0x05 gives 1 for InvertTXD and
        // InvertRTS and 0 for the other six.
        data.*link.record = static_cast<UCHAR>((c.invertedLines >> link.bit) & 1u);
    }
    void operator()(const CbusPin& link) const { data.*link.record = c.cbus[link.pin]; }
    void operator()(const ReportedOnly& link) const { data.*link.record = c.*link.contents; }
};

// Applies `step` to every link of the blocks that `type` takes within `version`.
template <typename Step>
void ForEachLink(ChipType type, DWORD version, const Step& step) {
    for (const Block* block : BlocksOf(type)) {
        // The fields of a skipped block are not touched: reading back leaves the caller's values,
        // and programming leaves the defaults of the contents.
        if (version < block->version) continue;
        for (const Link& link : block->links) std::visit(step, link);
    }
}

std::string TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

void CopyText(const std::string& text, char* buffer, std::size_t bufferSize) {
    if (buffer == nullptr) return;
    // `bufferSize` must be at least 1, or the subtraction wraps. One byte is kept for the
    // terminator, so a 20-character serial number in a 16-byte buffer is cut to 15.
    const std::size_t length = std::min(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

EepromContents ContentsFromProgramData(ChipType type, const FT_PROGRAM_DATA& data) {
    EepromContents c;
    c.release = ChipRelease(type);
    c.manufacturer = TextOrEmpty(data.Manufacturer);
    c.description = TextOrEmpty(data.Description);
    c.serialNumber = TextOrEmpty(data.SerialNumber);
    // The FT232R's endpoint size is fixed, whatever the record says.
    if (type == ChipType::FT232R) c.endpointSize = kFt232rEndpointSize;
    ForEachLink(type, data.Version, Take{data, c});
    return c;
}

void FillProgramData(ChipType type, const EepromContents& c, FT_PROGRAM_DATA& data) {
    CopyText(c.manufacturer, data.Manufacturer, kManufacturerBufferSize);
    // The copy still writes a terminator, so a caller's buffer does not keep an old ID.
    CopyText("", data.ManufacturerId, kManufacturerIdBufferSize);
    CopyText(c.description, data.Description, kDescriptionBufferSize);
    CopyText(c.serialNumber, data.SerialNumber, kSerialNumberBufferSize);
    ForEachLink(type, data.Version, Give{c, data});
}

EepromContents ContentsToProgram(ChipType type, const FT_PROGRAM_DATA& data, std::time_t now) {
    EepromContents c = ContentsFromProgramData(type, data);
    // Checks on the texts should use these contents and not the record, because a generated number
    // takes up string space too: a two-character ID gives eight characters.
    if (c.serialNumber.empty()) c.serialNumber = GeneratedSerialNumber(TextOrEmpty(data.ManufacturerId), now);
    return c;
}

std::size_t ManufacturerIdLength(const FT_PROGRAM_DATA& data) {
    // The ID has no field in EepromContents, so its length has to travel separately to the
    // capacity checks.
    return TextOrEmpty(data.ManufacturerId).size();
}

std::string GeneratedSerialNumber(const std::string& manufacturerId, std::time_t time) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The conversion to unsigned keeps the remainder below from being negative and indexing before
    // the digits.
    auto seconds = static_cast<std::uint64_t>(time);
    std::string suffix(6, '0');
    // Filled from the right, so the lowest digit comes last: 37 seconds gives "000011". The suffix
    // repeats after 36^6 seconds, about 69 years, and two calls within one second with the same ID
    // give the same number.
    for (auto digit = suffix.rbegin(); digit != suffix.rend(); ++digit) {
        *digit = kDigits[seconds % 36];
        seconds /= 36;
    }
    return manufacturerId + suffix;
}

}  // namespace eeprom
