// `velorin ctl attach`: the terminal as a running board's console.
#pragma once

#include <string>

// Attaches standard input and output to the console of the bench at
// control until detached or the bench closes it; returns the exit status.
int sim_attach_main(const std::string &control);
