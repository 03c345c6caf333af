// The processor beneath the scheduler: thread contexts, the interrupt mask,
// the clock and its compare, waiting for an interrupt. The simulated
// processor (arch_sim.cpp) and the ARM core (qemu/arch.cpp) each provide it;
// everything the kernel decides lives in sched.cpp above it.
#pragma once

#include <zephyr/kernel.h>

// Connects the kernel's two interrupt-side entries: the system clock's
// compare interrupt, and the hook run when interrupts taken in thread
// context are done (where a thread they readied may preempt).
void z_arch_init(void (*sysclock_isr)(), void (*isr_exit_hook)());

// Prepares t to run entry(t) on a stack of size bytes (stack: the
// firmware's memory for it, or null when none was given) and records the
// stack in t->stack_info. The thread starts the first time it is switched to.
void z_arch_thread_init(k_thread *t, k_thread_stack_t *stack, size_t size, void (*entry)(void *));
// Called with interrupts masked once the scheduler has chosen `to`: gives it
// the processor. In thread context the call returns when `from` runs again
// (masked); in an interrupt the switch happens when the handler returns.
void z_arch_switch(k_thread *from, k_thread *to);
// Ends `from` for good and runs `to`.
[[noreturn]] void z_arch_exit(k_thread *from, k_thread *to);
// Runs the first thread; the start-up context is not used again.
[[noreturn]] void z_arch_run(k_thread *first);

unsigned z_arch_irq_lock();
void z_arch_irq_unlock(unsigned key);
bool z_arch_in_isr();

// Waits, masked, until an interrupt is pending (the caller unmasks to take
// it). Does not return when nothing can ever arrive: the board hangs.
void z_arch_wait_for_interrupt();

// Time since power-on in nanoseconds, and the compare at which the system
// clock interrupt comes (absolute ns; UINT64_MAX disarms).
uint64_t z_arch_clock_ns();
void z_arch_timer_set(uint64_t deadline_ns);
// A place where the simulated processor takes interrupts (cost: the work
// done since the last one); the ARM core takes them by itself.
void z_arch_point(unsigned cost);
void z_arch_busy_wait_ns(uint64_t ns);

// The main thread's function returned in a test: the processor stops with
// its result as exit code.
[[noreturn]] void z_arch_halt(int code);
