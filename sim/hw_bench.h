// The bench process's side of the hardware region (sim/hw_bench.cpp).
#pragma once

#include <string>

#include "sim/bench.h"

// Creates the region for the chosen board variant, the UART's
// pseudo-terminal, and runs the --bench file's commands. Returns the
// region's descriptor for the board process, -1 on a system error, -2 when
// the bench file is wrong (already reported).
int sim_hw_bench_setup(const sim_bench_options_t &opt);
// Registers the hardware commands with the control socket.
void sim_hw_bench_commands();
// Runs one hardware command line (a --bench file line).
bool sim_hw_bench_run_line(const std::string &line, std::string *reply);
// Stops the pseudo-terminal and writes the --transcript file.
void sim_hw_bench_finish(const sim_bench_options_t &opt);
