/*
 * Keeps the programming history and the waiting stalls as text files in the bench folder, so that
 * they outlive the process that wrote them. Each change to the two lists reads the whole file and
 * replaces it under one shared lock, while ReadHistory reads without it. A stall travels from
 * SetStall through its file to StallIfAsked, which uses it up and then waits on a second file.
 */
#include "device_history.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "bench_files.h"
#include "entry_points.h"

namespace ftdi_bench {
namespace {

std::string PathIn(const Bench& bench, const std::string& name) {
    return bench.Folder() + "/" + name;
}

// The lock that serialises this module's read-and-replace changes.
std::string LockPath(const Bench& bench) {
    return PathIn(bench, "history.lock");
}

// A file that cannot be read counts as empty, so the first append starts from nothing.
std::string ReadOrEmpty(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) text.clear();
    return text;
}

std::string StallLine(const Device& device, const std::string& entryPoint) {
    return std::to_string(device.id) + " " + entryPoint + "\n";
}

}  // namespace

void AppendHistory(const Bench& bench, const Device& device, const std::string& serialNumber) {
    const FileLock lock(LockPath(bench));
    const std::string path = PathIn(bench, "history");
    WriteFileAtomically(path, ReadOrEmpty(path) + std::to_string(device.id) + " " + serialNumber + "\n");
}

std::vector<HistoryEntry> ReadHistory(const Bench& bench) {
    std::istringstream lines(ReadOrEmpty(PathIn(bench, "history")));
    std::vector<HistoryEntry> history;
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::size_t blank = line.find(' ');
        const std::string id = line.substr(0, blank);
        // Nine digits at most keep the id within a 32-bit unsigned. The serial number is all that
        // follows the first blank: "3 AB 12" gives id 3 and "AB 12".
        if (blank == std::string::npos || id.empty() ||
            id.find_first_not_of("0123456789") != std::string::npos || id.size() > 9) {
            throw BenchError(PathIn(bench, "history") + ": line " + std::to_string(number) + " is malformed");
        }
        history.push_back({static_cast<unsigned>(std::stoul(id)), line.substr(blank + 1)});
    }
    return history;
}

void SetStall(const Bench& bench, const Device& device, const std::string& entryPoint) {
    // kProgramWrittenStall goes first because the name check would reject it.
    if (entryPoint != kProgramWrittenStall &&
        (!IsEntryPointName(entryPoint) || IsBenchWideEntryPoint(entryPoint)))
        throw BenchError("not an entry point of a device: " + entryPoint);
    const FileLock lock(LockPath(bench));
    const std::string path = PathIn(bench, "stalls");
    WriteFileAtomically(path, ReadOrEmpty(path) + StallLine(device, entryPoint));
}

void StallIfAsked(const Bench& bench, const Device& device, const std::string& entryPoint) {
    {
        const std::string path = PathIn(bench, "stalls");
        std::string stalls = ReadOrEmpty(path);
        const std::string line = StallLine(device, entryPoint);
        if (stalls.empty()) return;
        const FileLock lock(LockPath(bench));
        // Read again under the lock, since another process may have used the stall up after the
        // first look.
        stalls = ReadOrEmpty(path);
        const std::size_t at = stalls.find(line);
        if (at == std::string::npos || (at != 0 && stalls[at - 1] != '\n')) return;
        // Only one line goes, so a stall set twice blocks two calls.
        stalls.erase(at, line.size());
        WriteFileAtomically(path, stalls);
        WriteFileAtomically(PathIn(bench, "stalled"), std::to_string(device.id) + " " + entryPoint + " " +
                                                          std::to_string(CurrentProcessId()) + "\n");
    }
    // The lock is released by now, so other processes can still set stalls while this call waits.
    const std::string stalled = PathIn(bench, "stalled");
    while (!ReadOrEmpty(stalled).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace ftdi_bench
