// A debug probe on the board: the host at its other end may ask the board to
// run one program and report how it ended. Without a probe nothing is asked.
#pragma once

bool debug_probe_run_requested();
// Ends the run the probe asked for, handing it the status.
[[noreturn]] void debug_probe_exit(int status);
