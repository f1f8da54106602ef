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
#include <string>
#include <utility>
#include <vector>

#include "benchmarks/production_station.h"

namespace {

// Programs state.range(0) devices, the bench's folder made under
// `benchParent` (empty: in the station's working folder, on the disk under
// test).
void BM_ProgramDevicesInARow(benchmark::State& state, const char* benchParent) {
    const long devices = state.range(0);
    ProductionStation station(benchParent);
    for (auto _ : state) station.ProgramDevice();
    const AcknowledgingBoxes& boxes = station.Boxes();
    if (boxes.errorBoxes != 0) {
        state.SkipWithError(("error box: " + boxes.firstError).c_str());
    } else if (boxes.informationBoxes != devices || station.StoredSerial() != StationSerial(devices + 1)) {
        state.SkipWithError("the counter did not advance once per device");
    }
}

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

// The durable I/O that one device needs at the least, in a folder beside the
// stations' working folders.
void BM_IoFloor(benchmark::State& state) {
    const std::string folder = MakeTemporaryFolder(TemporaryParent(), "kalvane-floor");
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

// The floor is taken before and after the devices, since the disk's speed
// drifts with the machine's other load; the ratios use the mean of both.
void RegisterBenchmarks() {
    benchmark::RegisterBenchmark("BM_IoFloor/before", BM_IoFloor)
        ->MinTime(2.0)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (const auto& [place, benchParent] :
         {std::pair{"bench_on_disk", ""}, std::pair{"bench_in_memory", "/dev/shm"}}) {
        for (const long devices : {100L, 10000L}) {
            benchmark::RegisterBenchmark((std::string("BM_ProgramDevicesInARow/") + place).c_str(),
                                         BM_ProgramDevicesInARow, benchParent)
                ->Arg(devices)
                ->Iterations(devices)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("BM_IoFloor/after", BM_IoFloor)
        ->MinTime(2.0)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// The console table (without colours, for logs), then the wall time per
// device of each run beside the floor.
class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    FloorRatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_name.function_name.rfind("BM_IoFloor/", 0) == 0)
                floors_.push_back(perIteration);
            else
                perDevice_.push_back(
                    {run.run_name.function_name.substr(run.run_name.function_name.find('/') + 1),
                     run.run_name.args, perIteration});
        }
    }

    void PrintRatios() const {
        if (floors_.empty()) return;
        double floor = 0;
        for (const double each : floors_) floor += each / static_cast<double>(floors_.size());
        std::printf(
            "\nI/O floor (O_SYNC append + flushed atomic replace): %.3f ms (mean of before and after)\n",
            floor * 1e3);
        for (const Result& result : perDevice_)
            std::printf("per device, %-15s N = %-6s %8.3f ms  %5.2fx the floor\n", result.place.c_str(),
                        result.devices.c_str(), result.seconds * 1e3, result.seconds / floor);
    }

private:
    struct Result {
        std::string place;    // where the bench was
        std::string devices;  // how many in the row
        double seconds;       // per device
    };
    std::vector<double> floors_;
    std::vector<Result> perDevice_;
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
    RegisterBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FloorRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
