// Programming devices in a row through the real main window on the simulated
// bench, 100 and 10,000 of them, beside the bare I/O floor of one device on
// the same disk: one write-through log append and one flushed atomic replace
// of a small file. Wall-clock time, since the work is mostly waiting for the
// disk. After the table it prints the cost per device and its ratio to the
// floor.
//
// The program binds the D2XX library by name, so the bench folder must be on
// LD_LIBRARY_PATH when the process starts: when it is not, the benchmark
// puts it there and starts itself again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "benchmarks/production_station.h"

namespace {

void BM_ProgramDevicesInARow(benchmark::State& state) {
    const long devices = state.range(0);
    ProductionStation station;
    for (auto _ : state) station.ProgramDevice();
    const AcknowledgingBoxes& boxes = station.Boxes();
    if (boxes.errorBoxes != 0) {
        state.SkipWithError(("error box: " + boxes.firstError).c_str());
    } else if (boxes.informationBoxes != devices || station.StoredSerial() != StationSerial(devices + 1)) {
        state.SkipWithError("the counter did not advance once per device");
    }
}
BENCHMARK(BM_ProgramDevicesInARow)->Arg(100)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramDevicesInARow)
    ->Arg(10000)
    ->Iterations(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

bool AppendLine(const std::string& path, const std::string& line) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_SYNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return close(fd) == 0 && written;
}

bool ReplaceFlushed(const std::string& folder, const std::string& path, const std::string& contents) {
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written =
        write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
        fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) return false;
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    const bool synced = fsync(folderFd) == 0;
    close(folderFd);
    return synced;
}

// The durable I/O that one device needs at the least, in a folder of the
// same kind as the station's.
void BM_IoFloor(benchmark::State& state) {
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                         "/kalvane-floor-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::string line = "J2000001\t12/15/26 10:20:30\r\n";
    const std::string settings(150, 'x');
    for (auto _ : state) {
        if (!AppendLine(folder + "/production.log", line) ||
            !ReplaceFlushed(folder, folder + "/kalvane.ini", settings)) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_IoFloor)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The console table, then each run's wall time per iteration beside the floor.
class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_name.function_name == "BM_IoFloor")
                floor_ = perIteration;
            else
                perDevice_[std::stol(run.run_name.args)] = perIteration;
        }
    }

    void PrintRatios() const {
        if (floor_ <= 0) return;
        std::printf("\nI/O floor (O_SYNC append + flushed atomic replace): %.3f ms\n", floor_ * 1e3);
        for (const auto& [devices, seconds] : perDevice_)
            std::printf("per device at N = %-6ld %.3f ms  (%.2fx the floor)\n", devices, seconds * 1e3,
                        seconds / floor_);
    }

private:
    double floor_ = 0;
    std::map<long, double> perDevice_;  // by the number of devices in the row
};

// Starts this program again with the bench folder on LD_LIBRARY_PATH, unless
// it is there already. Returns only when it is.
void PutBenchOnLibraryPath(char** argv) {
    const char* current = std::getenv("LD_LIBRARY_PATH");
    const std::string wanted = KALVANE_BENCH_DIR;
    if (current != nullptr && std::string(current).rfind(wanted, 0) == 0) return;
    const std::string path = current != nullptr && *current != '\0' ? wanted + ":" + current : wanted;
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("device_throughput: cannot restart itself");
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    PutBenchOnLibraryPath(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FloorRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
