// What the factory database costs a click, on the local socket of a
// throw-away server (run it under tests/db/pg_server.sh, which sets PGHOST):
//   - reservations per second on one series, with 1 and 4 clients at once,
//     each client a connection of its own;
//   - one click's record on an open connection (reserve, then record it
//     programmed), and the same with a new connection per click, as one
//     kalvane-station run makes it, and the connection alone;
//   - beside them, the file counter's durable step on the same disk: the
//     settings lock taken and the next serial stored in the settings file.
//
//   tests/db/pg_server.sh run build/benchmarks/factory_record
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "factory/schema.h"
#include "factory/series_record.h"
#include "factory/session.h"
#include "platform/profile.h"
#include "platform/settings_lock.h"
#include "tests/support/temp_dir.h"

namespace kalvane::factory {

namespace {

constexpr char kConnection[] = "dbname=postgres user=postgres";

void Check(const DbError& error) {
    if (error) {
        std::cerr << "factory_record: " << error.text << "\n";
        std::exit(2);
    }
}

std::string ReservedSerial(Session& session, benchmark::State& state) {
    const ReserveOutcome outcome = Reserve(session, "B1", "bench");
    if (!outcome.reserved) state.SkipWithError(outcome.error.text.c_str());
    return outcome.reserved ? outcome.reserved->serial : "";
}

void BM_Reserve(benchmark::State& state) {
    Session session(kConnection);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        benchmark::DoNotOptimize(ReservedSerial(session, state));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reserve)->Threads(1)->Threads(4)->UseRealTime();

void BM_ReserveAndRecord(benchmark::State& state) {
    Session session(kConnection);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        const std::string serial = ReservedSerial(session, state);
        Check(MarkProgrammed(session, serial, UtcTimeText(std::chrono::system_clock::now()), "C0FFEE42",
                             "0x21"));
    }
}
BENCHMARK(BM_ReserveAndRecord)->UseRealTime();

void BM_ConnectReserveAndRecord(benchmark::State& state) {
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        Session session(kConnection);
        const std::string serial = ReservedSerial(session, state);
        Check(MarkProgrammed(session, serial, UtcTimeText(std::chrono::system_clock::now()), "C0FFEE42",
                             "0x21"));
    }
}
BENCHMARK(BM_ConnectReserveAndRecord)->UseRealTime();

// A connection alone: what a click pays for its own connection.
void BM_Connect(benchmark::State& state) {
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        Session session(kConnection);
        Check(session.OpenError());
    }
}
BENCHMARK(BM_Connect)->UseRealTime();

void BM_FileCounter(benchmark::State& state) {
    test_support::TempDir folder;
    const std::string settings = folder.File("kalvane.ini");
    test_support::WriteFile(settings, "[Serial]\r\nPrefix=J2\r\nSN=J2000001\r\n");
    int number = 1;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        platform::SettingsLock lock(settings);
        if (!lock.Result().Ok()) state.SkipWithError("settings lock not held");
        platform::WriteProfileString(settings, "Serial", "SN",
                                     "J2" + std::to_string(1000000 + ++number).substr(1));
    }
}
BENCHMARK(BM_FileCounter)->UseRealTime();

}  // namespace

}  // namespace kalvane::factory

int main(int argc, char** argv) {
    using namespace kalvane::factory;
    {
        Session admin(kConnection);
        Check(admin.OpenError());
        Check(ApplySchema(admin));
        Check(CreateSeries(admin, "B1", "B", 1).error);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
