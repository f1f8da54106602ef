#include "library_support.h"

#include <cstdio>

namespace ftdi_bench {

void ReportBenchProblem(const std::string& message) {
    std::fprintf(stderr, "ftdi bench: %s\n", message.c_str());
}

AttachedBench ReadAttachedBench() {
    AttachedBench attached;
    attached.bench = Bench::FromEnvironment();
    if (!attached.bench) return attached;
    try {
        attached.devices = attached.bench->Devices();
    } catch (const std::exception& error) {
        ReportBenchProblem(error.what());
        attached.bench.reset();  // nor are its faults taken
    }
    return attached;
}

}  // namespace ftdi_bench
