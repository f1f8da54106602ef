// The parts of the bench's file services that need no operating-system
// call of their own; the twins hold the rest.
#include "bench_files.h"

#include <atomic>
#include <filesystem>

#include "bench_error.h"

namespace ftdi_bench {

std::string TemporaryPathFor(const std::string& path) {
    // Unique within the process (counter) and between processes (pid).
    static std::atomic<unsigned long> counter{0};
    return path + ".tmp." + std::to_string(CurrentProcessId()) + "." + std::to_string(++counter);
}

void CreateFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw BenchError("cannot create folder " + path + ": " + error.message());
}

}  // namespace ftdi_bench
