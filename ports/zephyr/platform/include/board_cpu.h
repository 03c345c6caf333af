// The processor as firmware code sees it beyond the kernel: on the board the
// core takes interrupts by itself, so a preemption point costs nothing. The
// simulated core delivers interrupts only at such points, so firmware calls
// this where the chip could be interrupted, with the work done since the last
// point as its cost.
#pragma once

void board_cpu_point(unsigned cost);
