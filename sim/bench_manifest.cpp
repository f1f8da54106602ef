/*
 * Converts the bench's device and fault lists between text and structures, without touching files.
 * Both parsers share a line reader that splits each line into words and passes on its number, so
 * an error can name its line. The formatters write the same keywords and field order that the
 * parsers expect, so a change to a line's form must be made on both sides.
 */
#include "bench_manifest.h"

#include <set>
#include <sstream>

#include "bench_error.h"
#include "entry_points.h"
#include "text_format.h"

namespace ftdi_bench {
namespace {

constexpr char kManifestHeader[] = "ftdi-bench 1";

// Splits at any run of whitespace, so extra spaces, tabs and a trailing carriage return do not
// matter.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Being noreturn, it lets callers use an optional's value straight after their test.
[[noreturn]] void Malformed(std::size_t lineNumber, const std::string& what) {
    throw BenchError("line " + std::to_string(lineNumber) + ": " + what);
}

std::uint32_t Number(const std::string& text, std::size_t lineNumber) {
    const std::optional<std::uint32_t> value = ParseNumber(text);
    if (!value) Malformed(lineNumber, "bad number \"" + text + "\"");
    return *value;
}

// Calls `onLine` with the words and number of each line; blank lines are
// skipped.
template <typename OnLine>
void ForEachLine(const std::string& text, OnLine onLine) {
    std::istringstream in(text);
    std::size_t lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines are dropped, so reported numbers match the file as an editor
        // shows it.
        ++lineNumber;
        const std::vector<std::string> words = Words(line);
        if (!words.empty()) onLine(words, lineNumber);
    }
}

}  // namespace

Manifest ParseManifest(const std::string& text, bool uniqueLocations) {
    Manifest manifest;
    bool headerSeen = false;
    std::set<unsigned> ids;
    std::set<DWORD> locations;
    ForEachLine(text, [&](const std::vector<std::string>& words, std::size_t lineNumber) {
        if (!headerSeen) {
            // Compared word by word, so spacing in the header is free. It must be the first line
            // that is not blank.
            if (words != Words(kManifestHeader)) Malformed(lineNumber, "not a bench device list");
            headerSeen = true;
        } else if (words.size() == 2 && words[0] == "next-device") {
            manifest.nextId = Number(words[1], lineNumber);
        } else if (words.size() == 5 && words[0] == "device") {
            Device device;
            device.id = Number(words[1], lineNumber);
            const std::optional<eeprom::ChipType> type = eeprom::ParseChipType(words[2]);
            if (!type) Malformed(lineNumber, "unknown chip type \"" + words[2] + "\"");
            device.type = *type;
            device.location = Number(words[3], lineNumber);
            device.chipId = Number(words[4], lineNumber);
            if (!ids.insert(device.id).second) Malformed(lineNumber, "repeated device id");
            // The insertion runs in either mode; only the complaint about a repeat depends on
            // uniqueLocations.
            if (!locations.insert(device.location).second && uniqueLocations)
                Malformed(lineNumber, "repeated location");
            manifest.devices.push_back(device);
        } else {
            Malformed(lineNumber, "unknown line");
        }
    });
    // Reached with the flag unset only when the text is empty or blank throughout.
    if (!headerSeen) Malformed(1, "not a bench device list");
    // Checked after the loop because next-device may follow the device lines. With next-device 3,
    // ids 1 and 2 pass while 0 and 3 fail; without that line nextId stays 1 and every device is
    // refused.
    for (const Device& device : manifest.devices) {
        if (device.id == 0 || device.id >= manifest.nextId) throw BenchError("device id out of range");
    }
    return manifest;
}

std::vector<Fault> ParseFaults(const std::string& text) {
    std::vector<Fault> faults;
    ForEachLine(text, [&](const std::vector<std::string>& words, std::size_t lineNumber) {
        // There is no header here, so empty text is a valid list without faults.
        if (words.size() != 5 || words[0] != "fault") Malformed(lineNumber, "unknown line");
        Fault fault;
        // For the word `bench` deviceId stays empty, which marks a fault of the whole bench.
        if (words[1] != "bench") fault.deviceId = Number(words[1], lineNumber);
        fault.entryPoint = words[2];
        if (!IsEntryPointName(fault.entryPoint))
            Malformed(lineNumber, "unknown entry point " + fault.entryPoint);
        fault.status = Number(words[3], lineNumber);
        if (words[4] != "once" && words[4] != "always") Malformed(lineNumber, "expected once or always");
        fault.once = words[4] == "once";
        faults.push_back(fault);
    });
    return faults;
}

std::string FormatManifest(const Manifest& manifest) {
    std::string text =
        std::string(kManifestHeader) + "\nnext-device " + std::to_string(manifest.nextId) + "\n";
    // Devices are written in list order, which preserves their indexes when the text is parsed
    // again.
    for (const Device& device : manifest.devices) {
        text += "device " + std::to_string(device.id) + " " + eeprom::ChipTypeName(device.type) + " " +
                HexText(device.location, 8) + " " + HexText(device.chipId, 8) + "\n";
    }
    return text;
}

std::string FormatFaults(const std::vector<Fault>& faults) {
    std::string text;
    for (const Fault& fault : faults) {
        // A fault without a device id, status 4 and `once` unset gives `fault bench FT_ListDevices
        // 0x00000004 always`.
        text += "fault " + (fault.deviceId ? std::to_string(*fault.deviceId) : std::string("bench")) + " " +
                fault.entryPoint + " " + HexText(fault.status, 8) + (fault.once ? " once\n" : " always\n");
    }
    return text;
}

}  // namespace ftdi_bench
