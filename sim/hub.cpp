/*
 * Simulates how a USB hub sees the devices: what they enumerated as, when they drop off the bus,
 * and boards being plugged and pulled on a timetable. Each device's state is a small text file,
 * which NoteProgrammed writes, NoteClosed advances and ReadEnumeration interprets against the
 * caller's clock. The hub settings, kept in a file of their own, decide which of these states a
 * programming leads to. Hub scripts are parsed completely before PlayHubScript carries out their
 * steps on the bench.
 */
#include "hub.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "text_format.h"

namespace ftdi_bench {
namespace {

std::string PathIn(const Bench& bench, const std::string& name) {
    return bench.Folder() + "/" + name;
}

std::string EnumerationPath(const Bench& bench, const Device& device) {
    return PathIn(bench, "device-" + std::to_string(device.id) + ".usb");
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Adds the line number to the error; callers that know the file put its path in front.
std::uint32_t Number(const std::string& text, std::size_t lineNumber) {
    const std::optional<std::uint32_t> value = ParseNumber(text);
    if (!value) throw BenchError("line " + std::to_string(lineNumber) + ": bad number \"" + text + "\"");
    return *value;
}

// ParseAfterProgram compares against these names, so reading and writing settings share one
// spelling. A new value needs a case here and a place in the list there.
const char* AfterProgramName(AfterProgram after) {
    switch (after) {
        case AfterProgram::Stay:
            return "stay";
        case AfterProgram::Reenumerate:
            return "reenumerate";
        case AfterProgram::Live:
            break;
    }
    return "live";
}

// One step of a hub script.
struct HubStep {
    // Counted from the start of the script, not from the step before.
    std::uint32_t atMillis = 0;
    bool plug = true;
    std::string board;
    DeviceSpec spec;
    bool locationGiven = false;
};

std::vector<HubStep> ParseHubScript(const std::string& script) {
    std::vector<HubStep> steps;
    std::istringstream in(script);
    std::size_t lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::vector<std::string> words = Words(line);
        // Words are never empty, so the first character exists once the line is known to have a
        // word.
        if (words.empty() || words[0][0] == '#') continue;
        const auto malformed = [&](const std::string& what) {
            return BenchError("line " + std::to_string(lineNumber) + ": " + what);
        };
        if (words.size() < 3 || (words[1] != "plug" && words[1] != "pull"))
            throw malformed("expected \"<ms> plug|pull <board> ...\"");
        HubStep step;
        step.atMillis = Number(words[0], lineNumber);
        step.plug = words[1] == "plug";
        step.board = words[2];
        if (!step.plug && words.size() != 3) throw malformed("a pull takes no options");
        // Options come in pairs of name and value. In "200 plug left --type" the option is word 3
        // and no word 4 follows, so the line is refused.
        for (std::size_t at = 3; at < words.size(); at += 2) {
            if (at + 1 >= words.size()) throw malformed(words[at] + " needs a value");
            if (words[at] == "--type") {
                const std::optional<eeprom::ChipType> type = eeprom::ParseChipType(words[at + 1]);
                if (!type) throw malformed("unknown chip type " + words[at + 1]);
                step.spec.type = *type;
            } else if (words[at] == "--location") {
                step.spec.location = Number(words[at + 1], lineNumber);
                step.locationGiven = true;
            } else {
                throw malformed("unknown option " + words[at]);
            }
        }
        // Steps may share a time and then run in the order of the script.
        if (!steps.empty() && step.atMillis < steps.back().atMillis) throw malformed("steps out of order");
        steps.push_back(step);
    }
    return steps;
}

// The bench pulls by position in its device list, while a script remembers ids. The position is
// looked up for each pull, since it can shift as the list changes.
unsigned IndexOf(const Bench& bench, unsigned id) {
    const std::vector<Device> devices = bench.Devices();
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (devices[index].id == id) return static_cast<unsigned>(index);
    }
    throw BenchError("board " + std::to_string(id) + " is not plugged in");
}

}  // namespace

std::optional<AfterProgram> ParseAfterProgram(const std::string& name) {
    for (const AfterProgram after : {AfterProgram::Live, AfterProgram::Stay, AfterProgram::Reenumerate}) {
        if (name == AfterProgramName(after)) return after;
    }
    return std::nullopt;
}

HubSettings ParseHubSettings(const std::string& text) {
    // Settings that the text does not mention keep their defaults, and a repeated one takes its
    // last value.
    HubSettings settings;
    std::istringstream in(text);
    std::size_t lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        if (words.size() != 2) throw BenchError("line " + std::to_string(lineNumber) + ": unknown line");
        if (words[0] == "write-us-per-word") {
            settings.writeMicrosPerWord = Number(words[1], lineNumber);
        } else if (words[0] == "gone-ms") {
            // Parsing in the condition sends an unknown mode to the error branch, and leaves a
            // value to dereference below.
            settings.goneMillis = Number(words[1], lineNumber);
        } else if (words[0] == "after-program" && ParseAfterProgram(words[1])) {
            settings.afterProgram = *ParseAfterProgram(words[1]);
        } else {
            throw BenchError("line " + std::to_string(lineNumber) + ": unknown line");
        }
    }
    return settings;
}

std::string FormatHubSettings(const HubSettings& settings) {
    return "write-us-per-word " + std::to_string(settings.writeMicrosPerWord) + "\nafter-program " +
           AfterProgramName(settings.afterProgram) + "\ngone-ms " + std::to_string(settings.goneMillis) +
           "\n";
}

HubSettings ReadHubSettings(const Bench& bench) {
    std::string text;
    // A bench without the file runs on the default settings.
    if (!ReadWholeFile(PathIn(bench, "hub"), text)) return HubSettings{};
    try {
        return ParseHubSettings(text);
    } catch (const BenchError& error) {
        throw BenchError(PathIn(bench, "hub") + ": " + error.what());
    }
}

void WriteHubSettings(const Bench& bench, const HubSettings& settings) {
    WriteFileAtomically(PathIn(bench, "hub"), FormatHubSettings(settings));
}

Enumeration ReadEnumeration(const Bench& bench, const Device& device, std::int64_t nowMillis) {
    std::string text;
    Enumeration enumeration;
    if (!ReadWholeFile(EnumerationPath(bench, device), text)) return enumeration;
    // Takes off just the newline that the writers add, so blanks at the end of an identity
    // survive.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("listed ", 0) == 0) {
        enumeration.listedAs = text.substr(7);
    } else if (text.rfind("gone-until ", 0) == 0) {
        // The deadline itself counts as back on the bus: with "gone-until 5000" the device is off
        // at 4999 and on at 5000. The file may stay behind, as a past deadline has no effect.
        // "pending" matches neither prefix, so a device waiting for its close still reads as
        // present.
        enumeration.offBus = std::stoll(text.substr(11)) > nowMillis;
    }
    return enumeration;
}

void NoteProgrammed(const Bench& bench, const Device& device, const std::string& enumeratedAs) {
    const HubSettings settings = ReadHubSettings(bench);
    const std::string path = EnumerationPath(bench, device);
    // In Live mode neither branch applies and the device's file is left as it is.
    if (settings.afterProgram == AfterProgram::Stay) {
        std::string existing;
        // The identity it enumerated with, not the one a former programming
        // left: only a pull forgets it.
        if (!ReadWholeFile(path, existing)) WriteFileAtomically(path, "listed " + enumeratedAs + "\n");
    } else if (settings.afterProgram == AfterProgram::Reenumerate) {
        // Only marks the device; the time off the bus starts when NoteClosed sees the mark.
        WriteFileAtomically(path, "pending\n");
    }
}

void NoteClosed(const Bench& bench, const Device& device, std::int64_t nowMillis) {
    const std::string path = EnumerationPath(bench, device);
    std::string text;
    // Closing a device that was not programmed changes nothing, and a second close does not extend
    // the deadline, because the mark is gone by then.
    if (!ReadWholeFile(path, text) || text != "pending\n") return;
    const HubSettings settings = ReadHubSettings(bench);
    // The time away runs from the close: closing at 10000 with gone-ms 300 gives "gone-until
    // 10300". ReadEnumeration must be given times from the same clock.
    WriteFileAtomically(path, "gone-until " + std::to_string(nowMillis + settings.goneMillis) + "\n");
}

std::int64_t NowMillis() {
    // Wall-clock time, because the deadline is stored in a file and other processes compare it
    // with their own clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void PlayHubScript(Bench& bench, const std::string& script, std::ostream& out) {
    // A malformed script throws here, before any board is touched.
    const std::vector<HubStep> steps = ParseHubScript(script);
    std::map<std::string, unsigned> boards;  // name -> device id
    // A steady clock keeps the timetable unaffected when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    for (const HubStep& step : steps) {
        // Waiting for a point in time keeps delays from adding up; a step that is already late
        // runs at once.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(step.atMillis));
        const auto known = boards.find(step.board);
        if (!step.plug) {
            // The steps before this one have already taken effect and are not undone.
            if (known == boards.end()) throw BenchError("board " + step.board + " was never plugged in");
            bench.Pull(IndexOf(bench, known->second));
            // std::endl flushes, so whoever follows the output sees the step when it happens, not
            // at the end.
            out << step.atMillis << " pull " << step.board << " " << known->second << std::endl;
            continue;
        }
        // A board name seen before is plugged back under its remembered id; a new name attaches a
        // device built from the step's options.
        const unsigned index = known != boards.end() ? bench.PlugBack(known->second, step.spec.location)
                                                     : bench.Attach(step.spec);
        const Device device = bench.DeviceAt(index);
        boards[step.board] = device.id;
        out << step.atMillis << " plug " << step.board << " " << device.id << " "
            << HexText(device.location, 8) << std::endl;
    }
}

}  // namespace ftdi_bench
