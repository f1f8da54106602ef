// MD5Buffer against OpenSSL's MD5 on 1 MiB buffers. After the usual table it
// prints our throughput as a fraction of OpenSSL's, taken from the fastest
// repetition of each, which is the one least disturbed by other load.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "md5/md5u.h"

using kalvane::MD5Buffer;

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

const std::vector<std::uint8_t>& TestBuffer() {
    static const std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> bytes(kBufferSize);
        std::mt19937 random(5);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        return bytes;
    }();
    return buffer;
}

void BM_KalvaneMD5Buffer(benchmark::State& state) {
    const auto& buffer = TestBuffer();
    std::uint8_t digest[16];
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        MD5Buffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_OpenSslMD5(benchmark::State& state) {
    const auto& buffer = TestBuffer();
    unsigned char digest[16];
    unsigned int length = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        if (EVP_Digest(buffer.data(), buffer.size(), digest, &length, EVP_md5(), nullptr) != 1) {
            state.SkipWithError("EVP_Digest failed");
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

BENCHMARK(BM_KalvaneMD5Buffer)->Repetitions(5);
BENCHMARK(BM_OpenSslMD5)->Repetitions(5);

// The console table, plus the fastest CPU time per iteration of each
// benchmark for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const double perIteration = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            auto [entry, inserted] = fastest_.emplace(run.run_name.function_name, perIteration);
            if (!inserted) entry->second = std::min(entry->second, perIteration);
        }
    }

    void PrintRatio() const {
        const auto ours = fastest_.find("BM_KalvaneMD5Buffer");
        const auto openssl = fastest_.find("BM_OpenSslMD5");
        if (ours == fastest_.end() || openssl == fastest_.end()) return;
        const double mebibyte = 1024.0 * 1024.0;
        std::printf("\nMD5Buffer   %8.1f MiB/s\nOpenSSL MD5 %8.1f MiB/s\nratio (MD5Buffer / OpenSSL): %.3f\n",
                    kBufferSize / mebibyte / ours->second, kBufferSize / mebibyte / openssl->second,
                    openssl->second / ours->second);
    }

private:
    std::map<std::string, double> fastest_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
