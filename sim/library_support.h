// What the simulated D2XX and chip-ID libraries share: finding the bench
// of the environment and turning bench problems into one line on stderr.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"

// Exported names of the simulated libraries; everything else is hidden. The
// build gives the Windows form (__declspec(dllexport)).
#ifndef KALVANE_BENCH_EXPORT_ATTRIBUTE
#define KALVANE_BENCH_EXPORT_ATTRIBUTE __attribute__((visibility("default")))
#endif
#define KALVANE_BENCH_EXPORT extern "C" KALVANE_BENCH_EXPORT_ATTRIBUTE

namespace ftdi_bench {

// Writes "ftdi bench: <message>" as one line to stderr.
void ReportBenchProblem(const std::string& message);

// The bench that FTDI_BENCH names, read afresh, with its attached devices.
// No variable, no folder or an empty bench: no devices. A malformed bench:
// no devices and one line on stderr.
struct AttachedBench {
    std::optional<Bench> bench;  // nullopt for no bench and a malformed one
    std::vector<Device> devices;
};
AttachedBench ReadAttachedBench();

// Runs `body` and returns its status; a BenchError on the way is reported
// on stderr and gives `onError`. No exception leaves.
template <typename Body>
auto Guarded(decltype(std::declval<Body>()()) onError, Body body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        ReportBenchProblem(error.what());
    } catch (...) {
        ReportBenchProblem("unexpected failure");
    }
    return onError;
}

}  // namespace ftdi_bench
