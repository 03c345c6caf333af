// `velorin exec`: run a local file on a running board through its raw prompt.
#pragma once

#include <string>

// Returns the command's exit status: 0 when the program ended without an
// error, 1 when the board reported one (its text went to standard error), 2
// when the board could not be reached or answered oddly.
int sim_exec_main(const std::string &control, const std::string &file);
