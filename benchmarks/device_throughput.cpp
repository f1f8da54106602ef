// Programming devices in a row through the real main window on the simulated
// bench, 100 and 10,000 of them, beside the bare I/O floor of one device on
// the same disk: one write-through log append and one flushed atomic replace
// of a small file. Wall-clock time, since the work is mostly waiting for the
// disk. The disk's speed drifts with the machine's other load, so the floor
// is sampled between the devices of the same run (untimed for the devices)
// and each run is set beside its own floor. After the table it prints the
// cost per device and its ratio to the floor.
//
// The program binds the D2XX library by name, so the bench folder must be on
// LD_LIBRARY_PATH when the process starts: when it is not, the benchmark
// puts it there and starts itself again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "benchmarks/production_station.h"
#include "tests/support/serial_text.h"

namespace kalvane {

namespace {

// The durable I/O that one device needs at the least, in a folder of its own
// beside the stations' working folders.
class IoFloor {
public:
    IoFloor() : folder_(MakeTemporaryFolder(TemporaryParent(), "kalvane-floor")) {}
    ~IoFloor() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    IoFloor(const IoFloor&) = delete;
    IoFloor& operator=(const IoFloor&) = delete;

    // One log line appended with O_SYNC, then a small file replaced through
    // a flushed temporary file and a flushed folder. Returns the wall time in
    // seconds, or a negative value with errno set on failure.
    double TimeOnce() {
        const auto start = std::chrono::steady_clock::now();
        if (!AppendLine() || !ReplaceFlushed()) return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    bool AppendLine() {
        static const std::string line = "J2000001\t12/15/26 10:20:30\r\n";
        const int fd = open((folder_ + "/production.log").c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_SYNC | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        return close(fd) == 0 && written;
    }

    bool ReplaceFlushed() {
        static const std::string settings(150, 'x');
        const std::string path = folder_ + "/kalvane.ini";
        const std::string temporary = path + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        const bool written =
            write(fd, settings.data(), settings.size()) == static_cast<ssize_t>(settings.size()) &&
            fsync(fd) == 0;
        if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) return false;
        const int folderFd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) return false;
        const bool synced = fsync(folderFd) == 0;
        close(folderFd);
        return synced;
    }

    std::string folder_;
};

// The floor is sampled after every this many devices.
constexpr long kDevicesPerFloorSample = 5;

// Programs state.range(0) devices, the bench's folder made under
// `benchParent` (empty: in the station's working folder, on the disk under
// test). Reports the floor's mean (ms) and the ratio as counters.
void BM_ProgramDevicesInARow(benchmark::State& state, const char* benchParent) {
    const long devices = state.range(0);
    ProductionStation station(benchParent);
    IoFloor floor;
    double floorSeconds = 0;
    long floorSamples = 0;
    long programmed = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        station.ProgramDevice();
        // One board, one serial: the next click needs the next board.
        state.PauseTiming();
        station.HandOverNewBoard();
        if (++programmed % kDevicesPerFloorSample != 0) {
            state.ResumeTiming();
            continue;
        }
        const double seconds = floor.TimeOnce();
        if (seconds < 0) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
        floorSeconds += seconds;
        ++floorSamples;
        state.ResumeTiming();
    }
    const AcknowledgingBoxes& boxes = station.Boxes();
    if (boxes.errorBoxes != 0) {
        state.SkipWithError(("error box: " + boxes.firstError).c_str());
    } else if (boxes.informationBoxes != devices ||
               station.StoredSerial() != test_support::SerialText(devices + 1)) {
        state.SkipWithError("the counter did not advance once per device");
    }
    if (floorSamples > 0) state.counters["floor_ms"] = floorSeconds / static_cast<double>(floorSamples) * 1e3;
}

void RegisterBenchmarks() {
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
}

// The console table (without colours, for logs), then each run's wall time
// per device beside its floor.
class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    FloorRatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto floor = run.counters.find("floor_ms");
            if (run.error_occurred || run.iterations == 0 || floor == run.counters.end()) continue;
            const std::string& name = run.run_name.function_name;
            results_.push_back({name.substr(name.find('/') + 1), run.run_name.args,
                                run.real_accumulated_time / static_cast<double>(run.iterations) * 1e3,
                                floor->second.value});
        }
    }

    void PrintRatios() const {
        std::printf(
            "\nfloor: one O_SYNC log append + one flushed atomic replace, sampled every %ld devices\n",
            kDevicesPerFloorSample);
        for (const Result& result : results_)
            std::printf("per device, %-15s N = %-6s %8.3f ms   floor %7.3f ms   %5.2fx the floor\n",
                        result.place.c_str(), result.devices.c_str(), result.milliseconds,
                        result.floorMilliseconds, result.milliseconds / result.floorMilliseconds);
    }

private:
    struct Result {
        std::string place;    // where the bench was
        std::string devices;  // how many in the row
        double milliseconds;  // per device
        double floorMilliseconds;
    };
    std::vector<Result> results_;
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

int RunBenchmarks(int argc, char** argv) {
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

}  // namespace kalvane

int main(int argc, char** argv) {
    return kalvane::RunBenchmarks(argc, argv);
}
