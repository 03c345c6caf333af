// What the interpreter core needs from the board: console bytes, time, and the
// points where interrupts may be delivered.
#pragma once

#include "py/vxconfig.h"

// Console output: raw bytes, and with each "\n" sent as "\r\n".
void vx_hal_stdout_tx_strn(const char *str, size_t len);
void vx_hal_stdout_tx_strn_cooked(const char *str, size_t len);
// One console byte, waiting for it (background work runs meanwhile).
int vx_hal_stdin_rx_chr();

// Which of the asked poll flags hold for the console: readable (bit 0) when
// a received byte is waiting; never writable.
uintptr_t vx_hal_stdio_poll(uintptr_t flags);

vx_uint_t vx_hal_ticks_ms();
void vx_hal_delay_ms(vx_uint_t ms);

// A preemption point. On the board interrupts arrive by themselves and this
// costs nothing; the simulated board delivers pending interrupts (and lets
// higher-priority threads run) only at such points, so the interpreter calls
// it where the board could be interrupted: the pending-work check after jumps
// and calls, and inside long native loops. The budget counts down the cost of
// work done; the slow path runs when it is used up.
extern volatile int32_t vx_hal_preempt_budget;
void vx_hal_preempt_slow();
VX_ALWAYS_INLINE void vx_hal_preempt_point() {
    int32_t left = vx_hal_preempt_budget - 1;
    vx_hal_preempt_budget = left;
    if (VX_UNLIKELY(left <= 0)) {
        vx_hal_preempt_slow();
    }
}
