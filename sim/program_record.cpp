#include "program_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text_format.h"

namespace ftdi_bench {
namespace {

constexpr char kRecordFileMagic[] = "kalvane-bench-record-1\n";

using Text = std::optional<std::string> ProgramRecord::*;

struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
    bool hex;
    Text text;  // null for numbers
};

#define FIELD(name)                                                                           \
    Field {                                                                                   \
#name, offsetof(FT_PROGRAM_DATA, name), sizeof(FT_PROGRAM_DATA::name), false, nullptr \
    }
#define HEX_FIELD(name)                                                                      \
    Field {                                                                                  \
#name, offsetof(FT_PROGRAM_DATA, name), sizeof(FT_PROGRAM_DATA::name), true, nullptr \
    }
#define TEXT_FIELD(name, member)                                                 \
    Field {                                                                      \
#name, offsetof(FT_PROGRAM_DATA, name), 0, false, &ProgramRecord::member \
    }

// Every field of FT_PROGRAM_DATA in declaration order.
const Field kFields[] = {
    HEX_FIELD(Signature1),
    HEX_FIELD(Signature2),
    FIELD(Version),
    HEX_FIELD(VendorId),
    HEX_FIELD(ProductId),
    TEXT_FIELD(Manufacturer, manufacturer),
    TEXT_FIELD(ManufacturerId, manufacturerId),
    TEXT_FIELD(Description, description),
    TEXT_FIELD(SerialNumber, serialNumber),
    FIELD(MaxPower),
    FIELD(PnP),
    FIELD(SelfPowered),
    FIELD(RemoteWakeup),
    FIELD(Rev4),
    FIELD(IsoIn),
    FIELD(IsoOut),
    FIELD(PullDownEnable),
    FIELD(SerNumEnable),
    FIELD(USBVersionEnable),
    HEX_FIELD(USBVersion),
    FIELD(Rev5),
    FIELD(IsoInA),
    FIELD(IsoInB),
    FIELD(IsoOutA),
    FIELD(IsoOutB),
    FIELD(PullDownEnable5),
    FIELD(SerNumEnable5),
    FIELD(USBVersionEnable5),
    HEX_FIELD(USBVersion5),
    FIELD(AIsHighCurrent),
    FIELD(BIsHighCurrent),
    FIELD(IFAIsFifo),
    FIELD(IFAIsFifoTar),
    FIELD(IFAIsFastSer),
    FIELD(AIsVCP),
    FIELD(IFBIsFifo),
    FIELD(IFBIsFifoTar),
    FIELD(IFBIsFastSer),
    FIELD(BIsVCP),
    FIELD(UseExtOsc),
    FIELD(HighDriveIOs),
    FIELD(EndPointSize),
    FIELD(PullDownEnableR),
    FIELD(SerNumEnableR),
    FIELD(InvertTXD),
    FIELD(InvertRXD),
    FIELD(InvertRTS),
    FIELD(InvertCTS),
    FIELD(InvertDTR),
    FIELD(InvertDSR),
    FIELD(InvertDCD),
    FIELD(InvertRI),
    FIELD(Cbus0),
    FIELD(Cbus1),
    FIELD(Cbus2),
    FIELD(Cbus3),
    FIELD(Cbus4),
    FIELD(RIsD2XX),
    FIELD(PullDownEnable7),
    FIELD(SerNumEnable7),
    FIELD(ALSlowSlew),
    FIELD(ALSchmittInput),
    FIELD(ALDriveCurrent),
    FIELD(AHSlowSlew),
    FIELD(AHSchmittInput),
    FIELD(AHDriveCurrent),
    FIELD(BLSlowSlew),
    FIELD(BLSchmittInput),
    FIELD(BLDriveCurrent),
    FIELD(BHSlowSlew),
    FIELD(BHSchmittInput),
    FIELD(BHDriveCurrent),
    FIELD(IFAIsFifo7),
    FIELD(IFAIsFifoTar7),
    FIELD(IFAIsFastSer7),
    FIELD(AIsVCP7),
    FIELD(IFBIsFifo7),
    FIELD(IFBIsFifoTar7),
    FIELD(IFBIsFastSer7),
    FIELD(BIsVCP7),
    FIELD(PowerSaveEnable),
    FIELD(PullDownEnable8),
    FIELD(SerNumEnable8),
    FIELD(ASlowSlew),
    FIELD(ASchmittInput),
    FIELD(ADriveCurrent),
    FIELD(BSlowSlew),
    FIELD(BSchmittInput),
    FIELD(BDriveCurrent),
    FIELD(CSlowSlew),
    FIELD(CSchmittInput),
    FIELD(CDriveCurrent),
    FIELD(DSlowSlew),
    FIELD(DSchmittInput),
    FIELD(DDriveCurrent),
    FIELD(ARIIsTXDEN),
    FIELD(BRIIsTXDEN),
    FIELD(CRIIsTXDEN),
    FIELD(DRIIsTXDEN),
    FIELD(AIsVCP8),
    FIELD(BIsVCP8),
    FIELD(CIsVCP8),
    FIELD(DIsVCP8),
    FIELD(PullDownEnableH),
    FIELD(SerNumEnableH),
    FIELD(ACSlowSlewH),
    FIELD(ACSchmittInputH),
    FIELD(ACDriveCurrentH),
    FIELD(ADSlowSlewH),
    FIELD(ADSchmittInputH),
    FIELD(ADDriveCurrentH),
    FIELD(Cbus0H),
    FIELD(Cbus1H),
    FIELD(Cbus2H),
    FIELD(Cbus3H),
    FIELD(Cbus4H),
    FIELD(Cbus5H),
    FIELD(Cbus6H),
    FIELD(Cbus7H),
    FIELD(Cbus8H),
    FIELD(Cbus9H),
    FIELD(IsFifoH),
    FIELD(IsFifoTarH),
    FIELD(IsFastSerH),
    FIELD(IsFT1248H),
    FIELD(FT1248CpolH),
    FIELD(FT1248LsbH),
    FIELD(FT1248FlowControlH),
    FIELD(IsVCPH),
    FIELD(PowerSaveEnableH),
};

#undef FIELD
#undef HEX_FIELD
#undef TEXT_FIELD

std::uint32_t NumberAt(const FT_PROGRAM_DATA& data, const Field& field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&data) + field.offset;
    switch (field.size) {
        case 1:
            return *bytes;
        case 2: {
            std::uint16_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        default: {
            std::uint32_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
    }
}

std::string FormattedNumber(std::uint32_t value, const Field& field) {
    if (!field.hex) return std::to_string(value);
    return HexText(value, static_cast<int>(2 * field.size));
}

void AppendText(std::string& bytes, const std::optional<std::string>& text) {
    bytes.push_back(text ? '1' : '0');
    const std::uint32_t length = text ? static_cast<std::uint32_t>(text->size()) : 0;
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    if (text) bytes += *text;
}

bool TakeText(const std::string& bytes, std::size_t& at, std::optional<std::string>& text) {
    std::uint32_t length;
    if (at + 1 + sizeof length > bytes.size()) return false;
    const char present = bytes[at++];
    std::memcpy(&length, bytes.data() + at, sizeof length);
    at += sizeof length;
    if ((present != '0' && present != '1') || length > bytes.size() - at) return false;
    if (present == '1') {
        text = bytes.substr(at, length);
    } else if (length != 0) {
        return false;
    }
    at += length;
    return true;
}

}  // namespace

ProgramRecord CaptureRecord(const FT_PROGRAM_DATA& data) {
    ProgramRecord record;
    record.data = data;
    for (const Field& field : kFields) {
        if (field.text == nullptr) continue;
        char*& pointer =
            *reinterpret_cast<char**>(reinterpret_cast<unsigned char*>(&record.data) + field.offset);
        if (pointer != nullptr) record.*field.text = std::string(pointer);
        pointer = nullptr;
    }
    return record;
}

std::string SerializeRecord(const ProgramRecord& record) {
    std::string bytes = kRecordFileMagic;
    bytes.append(reinterpret_cast<const char*>(&record.data), sizeof record.data);
    for (const Field& field : kFields) {
        if (field.text != nullptr) AppendText(bytes, record.*field.text);
    }
    return bytes;
}

std::optional<ProgramRecord> ParseRecord(const std::string& bytes) {
    const std::size_t magicSize = sizeof kRecordFileMagic - 1;
    if (bytes.size() < magicSize + sizeof(FT_PROGRAM_DATA) ||
        bytes.compare(0, magicSize, kRecordFileMagic) != 0) {
        return std::nullopt;
    }
    ProgramRecord record;
    std::memcpy(&record.data, bytes.data() + magicSize, sizeof record.data);
    std::size_t at = magicSize + sizeof record.data;
    for (const Field& field : kFields) {
        if (field.text != nullptr && !TakeText(bytes, at, record.*field.text)) return std::nullopt;
    }
    if (at != bytes.size()) return std::nullopt;
    return record;
}

std::string FormatRecord(const ProgramRecord& record) {
    std::string lines;
    for (const Field& field : kFields) {
        lines += field.name;
        lines += ": ";
        if (field.text == nullptr) {
            lines += FormattedNumber(NumberAt(record.data, field), field);
        } else {
            const std::optional<std::string>& text = record.*field.text;
            lines += text ? QuotedText(*text) : "null";
        }
        lines += '\n';
    }
    return lines;
}

}  // namespace ftdi_bench
