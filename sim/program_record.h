// The last programming record a bench device received, kept exactly as it
// arrived: every field of FT_PROGRAM_DATA and the four texts.
#pragma once

#include <optional>
#include <string>

#include "ftdi/d2xx.h"

namespace ftdi_bench {

struct ProgramRecord {
    // Every field as it arrived, except that the four text pointers are null
    // here: the texts they pointed at are below.
    FT_PROGRAM_DATA data{};
    // The texts, or nullopt where the pointer was null.
    std::optional<std::string> manufacturer;
    std::optional<std::string> manufacturerId;
    std::optional<std::string> description;
    std::optional<std::string> serialNumber;
};

// A copy of `data` and the texts it points at. Non-null text pointers must
// point at NUL-terminated texts.
ProgramRecord CaptureRecord(const FT_PROGRAM_DATA& data);

// The record as the bytes of a record file, and back. ParseRecord gives
// nullopt for bytes that SerializeRecord did not make.
std::string SerializeRecord(const ProgramRecord& record);
std::optional<ProgramRecord> ParseRecord(const std::string& bytes);

// One "Field: value" line per field of FT_PROGRAM_DATA, in the record's
// order: IDs, signatures and USB versions in 0x-hex, other numbers in
// decimal, texts in double quotes (bytes outside printable ASCII, the quote
// and the backslash as \xNN), a null text pointer as null.
std::string FormatRecord(const ProgramRecord& record);

}  // namespace ftdi_bench
