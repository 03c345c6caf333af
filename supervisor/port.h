// The hooks every port supplies to the supervisor: start-up and resets, the
// saved word, stack bounds, ticks and sleeping, waking the main loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "supervisor/shared/safe_mode.h"

safe_mode_t port_init();
void reset_port();
void reset_port_early();
[[noreturn]] void reset_cpu();
void port_boot_info();

void port_set_saved_word(uint32_t value);
uint32_t port_get_saved_word();

uint32_t *port_stack_get_limit();
uint32_t *port_stack_get_top();

// Ticks are 1/1024 s; the sub-tick (0 to 31) counts 1/32768 s within one.
uint64_t port_get_raw_ticks(uint8_t *subticks);
void port_enable_tick();
void port_disable_tick();
void port_interrupt_after_ticks(uint32_t ticks);
void port_idle_until_interrupt();
void port_wake_main_task();

void port_background_tick();
void port_start_background_tick();
void port_finish_background_tick();
void port_background_task();
void port_gc_collect();

// The end of a program pass. A debug probe that asked the board to run one
// program ends the board's run here with the result; otherwise nothing.
void port_run_finished(int return_code);
// Whether a debug probe asked the board to run one program (nobody else is
// attached to the board then).
bool port_run_requested();
// The program a debug probe asked the board to run, in a port-heap block the
// caller frees; null when no probe asked. *len is its length, or -1 when the
// probe's program could not be read.
char *port_run_program(long *len);
// The name the probe gave that program, as tracebacks show it.
const char *port_run_program_name();
// Whether the probe asked for an allocation-failure pass before the run:
// the allocation that fails (0: no such pass) and whether it is the port
// heap's rather than the Python heap's.
uint32_t port_run_alloc_fault(bool *port_heap);

// The supervisor tick, called by the port's 1 ms timer in interrupt context.
void supervisor_tick();
