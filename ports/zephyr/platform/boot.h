// Starting the kernel.
#pragma once

// Initialises the kernel and the board's devices, then runs app_main on the
// main thread (priority 0, the configured main stack). When app_main returns
// the main thread ends as on the board, unless halt_when_main_returns is set
// (tests): then the processor halts with app_main's result as exit code.
[[noreturn]] void z_kernel_boot(int (*app_main)(), bool halt_when_main_returns);
