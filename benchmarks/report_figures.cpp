// What `kalvane-station report` costs over a large record, as figures (no
// assertion): wall time and the program's peak resident memory
//   - over a production log of 1,000,000 lines (streamed);
//   - over 1,000,000 rows of kalvane.devices (aggregated by the server),
//     when a server is at hand: run it under tests/db/pg_server.sh, which
//     starts a throw-away one and sets PGHOST.
//
//   tests/db/pg_server.sh run build/benchmarks/report_figures [LINES]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "factory/schema.h"
#include "factory/session.h"
#include "tests/support/temp_dir.h"

namespace {

struct Figures {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs the station with `arguments`, its output to /dev/null, in the C
// locale and UTC; its wall time and peak RSS.
Figures RunStation(const std::vector<std::string>& arguments) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
        setenv("LC_ALL", "C", 1);
        setenv("TZ", "UTC", 1);
        std::vector<char*> argv;
        std::string program = KALVANE_STATION_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Figures figures;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.peakKiB = usage.ru_maxrss;
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return figures;
}

void Print(const char* what, const Figures& figures) {
    std::printf("%-52s %7.3f s  peak RSS %6.1f MB  exit %d\n", what, figures.seconds,
                static_cast<double>(figures.peakKiB) / 1024.0, figures.status);
}

// A log of `lines` lines as the tool writes them in the C locale: four
// boards a minute, each with a chip ID, from 2026-01-01 on.
void WriteLog(const std::string& path, long lines) {
    std::ofstream log(path, std::ios::binary);
    std::tm local{};
    char line[64];
    for (long i = 0; i < lines; ++i) {
        const std::time_t at = 1767225600 + i * 15;  // 2026-01-01T00:00:00Z
        gmtime_r(&at, &local);
        const int length =
            std::snprintf(line, sizeof line, "J%07ld\t%02d/%02d/%02d %02d:%02d:%02d\t%08lX\r\n", i,
                          local.tm_mon + 1, local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<unsigned long>(i * 7919));
        log.write(line, length);
    }
}

void Check(const kalvane::factory::DbError& error) {
    if (error) {
        std::cerr << "report_figures: " << error.text << "\n";
        std::exit(2);
    }
}

void DatabaseFigures(const test_support::TempDir& folder, long rows) {
    using kalvane::factory::Session;
    const std::string name = "report_figures_" + std::to_string(getpid());
    {
        Session server("dbname=postgres user=postgres");
        Check(server.OpenError());
        Check(server.RunScript(("CREATE DATABASE " + name).c_str()));
    }
    Session admin("dbname=" + name + " user=postgres");
    Check(admin.OpenError());
    Check(kalvane::factory::ApplySchema(admin));
    Check(admin.RunScript("INSERT INTO kalvane.series (name, prefix, next_number) VALUES ('B', 'B', 0)"));
    // Four stations, one board every 15 s; every 50th failed, every
    // 10,000th left reserved. In steps that each finish well within the
    // session's wait for an answer.
    const auto seeding = std::chrono::steady_clock::now();
    constexpr long kStep = 100000;
    for (long first = 0; first < rows; first += kStep)
        Check(admin
                  .Run("INSERT INTO kalvane.devices (serial, series, state, station, reserved_at, "
                       "programmed_at, chip_id) "
                       "SELECT 'B' || lpad(i::text, 7, '0'), 'B', "
                       "CASE WHEN i % 10000 = 0 THEN 'reserved' WHEN i % 50 = 0 THEN 'failed' ELSE "
                       "'programmed' END, "
                       "'line-' || (i % 4), timestamptz '2026-01-01Z' + i * interval '15 seconds', "
                       "CASE WHEN i % 10000 <> 0 AND i % 50 <> 0 "
                       "THEN timestamptz '2026-01-01Z' + i * interval '15 seconds' END, "
                       "lpad(to_hex(i), 8, '0') FROM generate_series($1::bigint, $2::bigint - 1) AS i",
                       {std::to_string(first), std::to_string(std::min(rows, first + kStep))})
                  .error);
    Check(admin.Run("UPDATE kalvane.series SET next_number = $1::bigint", {std::to_string(rows)}).error);
    Check(admin.RunScript("ANALYZE kalvane.devices"));
    std::printf("(seeded %ld rows in %.1f s)\n", rows,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - seeding).count());
    const std::string settings = folder.File("db.ini");
    std::ofstream(settings) << "[Serial]\r\nPrefix=B\r\nSN=B0000000\r\n[Database]\r\nConnection=dbname="
                            << name << " user=postgres\r\nStation=bench\r\n";
    Print("report over 1,000,000 device rows (all in span)",
          RunStation({"report", "-I", settings, "--since", "2026-01-01", "--until", "2027-01-01", "--json"}));
    Print("the same, one day of them",
          RunStation({"report", "-I", settings, "--since", "2026-02-01", "--until", "2026-02-02", "--json"}));
    Print("the same with --html", RunStation({"report", "-I", settings, "--since", "2026-01-01", "--until",
                                              "2027-01-01", "--html", folder.File("db.html")}));
    Session server("dbname=postgres user=postgres");
    server.RunScript(("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    test_support::TempDir folder;
    const std::string log = folder.File("line.log");
    WriteLog(log, lines);
    std::printf("kalvane-station report, %ld lines or rows\n", lines);
    Print("report over a 1,000,000-line log (all in span)",
          RunStation({"report", "--log", log, "--since", "2026-01-01", "--until", "2027-01-01", "--json"}));
    Print("the same, one day of it",
          RunStation({"report", "--log", log, "--since", "2026-02-01", "--until", "2026-02-02", "--json"}));
    Print("the same with --html", RunStation({"report", "--log", log, "--since", "2026-01-01", "--until",
                                              "2027-01-01", "--html", folder.File("log.html")}));
    Print("trace of one serial in it", RunStation({"trace", "J0500000", "--log", log}));
    if (std::getenv("PGHOST")) {
        DatabaseFigures(folder, lines);
    } else {
        std::printf("(no PGHOST: run under tests/db/pg_server.sh for the database's figures)\n");
    }
    return 0;
}
