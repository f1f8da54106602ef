// Entry of the ftdi-bench command; see bench_command.h.
#include <iostream>

#include "bench_command.h"

int main(int argc, char** argv) {
    return ftdi_bench::RunBenchCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
