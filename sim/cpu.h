// The simulated processor: one core, its clock, its interrupt controller and
// the execution contexts of the threads the kernel runs on it.
//
// Every board thread is a host thread with its own stack, but exactly one of
// them holds the core at any moment; the others are parked until the kernel
// hands the core over (sim_ctx_switch). Interrupt handlers run on whichever
// context holds the core, at preemption points (sim_cpu_point) or when
// interrupts are unmasked, never in between. Nothing else runs board code, so
// a run with the virtual clock and a fixed seed repeats exactly.
//
// Clocks: with the real clock the core's time is the host's monotonic time
// since power-on. With the virtual clock time advances only by the cost of
// preemption points, and when the core waits for an interrupt it jumps to
// the next timer deadline.
#pragma once

#include <cstddef>
#include <cstdint>

struct sim_ctx_t;

struct sim_cpu_config_t {
    bool virtual_clock;
    // Non-zero: extra, seeded jitter of the virtual time charged at each
    // preemption point, so that interrupts land at varied places.
    uint64_t seed;
    // Virtual nanoseconds charged per unit of preemption-point cost.
    uint32_t ns_per_point;
    // Multiplier for thread stacks (sanitizer frames are larger).
    uint32_t stack_scale;
};

// Interrupt lines. Lower numbers are delivered first.
enum sim_irq_line_t : unsigned {
    SIM_IRQ_SYSCLOCK = 0,  // the kernel's timer compare
    SIM_IRQ_CONSOLE = 1,   // bench console bytes received
    SIM_IRQ_GPIO = 2,      // input pin edges
    SIM_IRQ_SOFT = 3,      // software-triggered work
    SIM_IRQ_DEVICE = 4,    // the device models' timer (sim/hw.h)
    SIM_IRQ_USB = 5,       // the USB device controller (bench cable traffic)
    SIM_IRQ_FAULT = 6,     // a hard fault the bench injected
    SIM_IRQ_COUNT = 8,
};

typedef void (*sim_isr_t)(void *arg);
typedef void (*sim_ctx_entry_t)(void *arg);

void sim_cpu_init(const sim_cpu_config_t *config);
const sim_cpu_config_t *sim_cpu_config();

// Execution contexts. A created context is parked until first switched to.
// Its stack holds stack_size bytes (times the configured scale) for the
// thread's own frames above an inaccessible guard; overflowing into the
// guard is reported with the context's name and halts the core.
sim_ctx_t *sim_ctx_create(size_t stack_size, sim_ctx_entry_t entry, void *arg, const char *name);
// The stack as the kernel records it: lowest usable address, size, and the
// bytes at the top taken before the thread's entry (the host thread's
// descriptor and thread-local storage).
void sim_ctx_stack(const sim_ctx_t *ctx, uintptr_t *start, size_t *size, size_t *delta);
// Hands the core to `to` and parks the caller until something switches back.
void sim_ctx_switch(sim_ctx_t *to);
// Ends the calling context for good and hands the core to `to`.
[[noreturn]] void sim_ctx_exit(sim_ctx_t *to);
sim_ctx_t *sim_ctx_current();
const char *sim_ctx_name(const sim_ctx_t *ctx);

// Runs the core from the host's initial thread, starting with first. The host
// thread then only waits: the run ends when the process does.
[[noreturn]] void sim_cpu_run(sim_ctx_t *first);
// Stops the core for good: runs the halt hook (flushing logs) and ends the
// process with code. This is what a reset or power loss looks like from the
// inside; the bench decides what happens next.
[[noreturn]] void sim_cpu_halt(int code);
void sim_cpu_set_halt_hook(void (*hook)(int code));
// Reports a fatal fault (for example a stack overflow) and halts.
[[noreturn]] void sim_cpu_fatal(const char *what);
void sim_cpu_set_fatal_hook(void (*hook)(const char *what));

// Interrupt controller.
void sim_irq_connect(unsigned line, sim_isr_t isr, void *arg);
// Marks a line pending (any context, also from the host side of a device).
void sim_irq_pend(unsigned line);
// PRIMASK: masks delivery. Returns the previous mask state (non-zero = masked).
unsigned sim_irq_lock();
// Restores a mask state; unmasking delivers whatever is pending at once.
void sim_irq_unlock(unsigned key);
bool sim_irq_locked();
// Whether any line is pending (masked or not).
bool sim_irq_any_pending();
bool sim_cpu_in_isr();
// Called after interrupts were delivered to thread context (the kernel's
// rescheduling point, like an exception return that pends a context switch).
void sim_cpu_set_isr_exit_hook(void (*hook)());
// Polled at preemption points and while waiting: pends lines for external
// input. wait_ns >= 0 lets it block up to that long for input (-1: forever);
// it returns true if it pended anything.
void sim_cpu_set_external(bool (*poll)(int64_t wait_ns));

// The horizon of the world outside the core (virtual clock only): the core
// runs and idles on its own up to horizon_ns; once its clock has reached
// it, the horizon hook runs before anything else. The hook may pend lines,
// move the horizon, or wait in real time until the outside has caught up;
// it must not return with the horizon still reached and nothing pending
// unless it waited. It is told whether the core reached the horizon idle
// (waiting for an interrupt) or in the middle of work. UINT64_MAX: no
// horizon.
void sim_cpu_set_horizon(uint64_t horizon_ns);
void sim_cpu_set_horizon_hook(void (*hook)(bool idle));
// Virtual clock: called before an idle core jumps its clock from now to the
// timer deadline target. It may wait in real time; it returns true when it
// pended a line (the core then takes it instead of jumping).
void sim_cpu_set_idle_hook(bool (*hook)(uint64_t now_ns, uint64_t target_ns));

// A preemption point costing `cost` units: advances virtual time, raises due
// timer interrupts and delivers pending interrupts when unmasked.
void sim_cpu_point(unsigned cost);
// Waits until a line is pending (WFI). Called with interrupts masked; the
// caller unmasks to take them. Returns false when nothing can ever arrive
// (no timer armed and no external input), which is a board hang.
bool sim_cpu_wait_for_interrupt();

// Time since power-on in nanoseconds, and the timer compare (absolute ns;
// UINT64_MAX disarms). SIM_IRQ_SYSCLOCK becomes pending once time reaches it.
uint64_t sim_clock_ns();
void sim_timer_set(uint64_t deadline_ns);
// A second compare for the device models (absolute ns; UINT64_MAX disarms):
// SIM_IRQ_DEVICE becomes pending once time reaches it, and an idle core
// jumps to it as to the kernel's.
void sim_device_timer_set(uint64_t deadline_ns);
// Busy-waits (real clock) or advances time (virtual clock).
void sim_clock_spin(uint64_t ns);

// Deterministic random numbers from the seed (a fixed default without one).
uint64_t sim_cpu_random();

// Trace of scheduling events, for tests: off by default.
void sim_trace_enable(bool on);
void sim_trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Copies the trace into buf (NUL-terminated, truncated); returns its length.
size_t sim_trace_get(char *buf, size_t size);
