// A fresh simulated bench in a temporary folder for one test: FTDI_BENCH
// names it while the object lives, and the folder goes with the object.
#pragma once

#include <string>

#include "sim/bench.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace test_support {

class BenchFolder {
public:
    BenchFolder() : bench_(dir_.File("bench")) {
        bench_.Init();
        SetEnvironment("FTDI_BENCH", bench_.Folder());
    }
    ~BenchFolder() { UnsetEnvironment("FTDI_BENCH"); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // The temporary folder; the bench is its subfolder "bench".
    const std::string& Folder() const { return dir_.path(); }
    ftdi_bench::Bench& Bench() { return bench_; }

private:
    TempDir dir_;
    ftdi_bench::Bench bench_;
};

}  // namespace test_support
