// The simulated processor core: contexts handing one baton, the clock, the
// timer compare and the interrupt controller.
#include "sim/cpu.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Runs board threads one at a time by passing a semaphore post from host thread to host thread,
// and takes interrupts only where the running code calls in. Time spent in sim_cpu_point or
// skipped in sim_cpu_wait_for_interrupt makes compares due, check_timer turns them into pending
// bits, and deliver runs the handlers and then the exit hook, which may switch contexts. Most
// state is plain globals, relying on the context that holds the core being the one that touches
// them. sim_cpu_init comes before the first sim_ctx_create, which uses its stack scale;
// sim_cpu_run then starts the first context.
struct sim_ctx_t {
    pthread_t thread;
    sem_t run;    // posted when this context is given the core
    sem_t ready;  // posted once the host thread has measured its stack
    sim_ctx_entry_t entry;
    void *arg;
    const char *name;
    char *map;  // whole mapping: slack guard, guard, stack, reserve
    size_t map_size;
    uintptr_t stack_start;  // lowest usable address (just above the guard)
    uintptr_t usable_top;   // where the thread's own frames begin
    size_t want;            // usable bytes asked for (scaled)
    jmp_buf base;
    sim_ctx_t *next_zombie;
};

namespace {

constexpr size_t PAGE = 4096;
// Room above the stack for what the host thread keeps there (its descriptor
// and thread-local storage, more of both under the sanitizers).
constexpr size_t RESERVE = 256 * 1024;
constexpr size_t ALTSTACK = 64 * 1024;

sim_cpu_config_t g_config = {false, 0, 100, 1};
sim_ctx_t *g_current;
// Exited contexts whose host threads are not joined yet. A thread cannot unmap the stack it still
// runs on, so the next sim_ctx_create frees them.
sim_ctx_t *g_zombies;
// One bit per interrupt line, so pending a line twice before it is delivered runs its handler
// once.
std::atomic<uint32_t> g_pending;
unsigned g_primask;
bool g_in_isr;
sim_isr_t g_isr[SIM_IRQ_COUNT];
void *g_isr_arg[SIM_IRQ_COUNT];
void (*g_isr_exit_hook)();
bool (*g_external)(int64_t);
bool (*g_idle_hook)(uint64_t, uint64_t);
void (*g_halt_hook)(int);
void (*g_fatal_hook)(const char *);
uint64_t g_virtual_ns;
uint64_t g_real_base;
// UINT64_MAX means disarmed, here as in g_dev_deadline and g_horizon.
uint64_t g_deadline = UINT64_MAX;
uint64_t g_horizon = UINT64_MAX;
void (*g_horizon_hook)(bool idle);
uint64_t g_dev_deadline = UINT64_MAX;
// State of sim_cpu_random, kept as it is when the seed is 0. It starts non-zero because shifts and
// xors would never leave zero.
uint64_t g_rng = 0x9e3779b97f4a7c15ull;
bool g_trace_on;
std::string g_trace;

// Guard ranges of every live stack, for the fault handler.
struct guard_t {
    // Addresses from lo up to but not including hi; lo == 0 marks a free slot.
    uintptr_t lo, hi;
    const char *name;
};
constexpr int MAX_GUARDS = 64;
guard_t g_guards[MAX_GUARDS];
struct sigaction g_prev_segv;

uint64_t mono_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// Both compares fire once: each is disarmed before its line is pended, so a deadline raises one
// interrupt until it is set again.
void check_timer() {
    if (g_deadline != UINT64_MAX && sim_clock_ns() >= g_deadline) {
        g_deadline = UINT64_MAX;
        g_pending.fetch_or(1u << SIM_IRQ_SYSCLOCK);
    }
    if (g_dev_deadline != UINT64_MAX && sim_clock_ns() >= g_dev_deadline) {
        g_dev_deadline = UINT64_MAX;
        g_pending.fetch_or(1u << SIM_IRQ_DEVICE);
    }
}

uint64_t next_deadline() {
    return g_deadline < g_dev_deadline ? g_deadline : g_dev_deadline;
}

// Runs every pending handler, lowest line first, then the kernel's
// rescheduling hook. Handlers do not nest.
void deliver() {
    // Masked or nested calls leave the bits set; they are taken by the running loop, a later
    // unlock or the next preemption point.
    if (g_in_isr || g_primask != 0 || g_pending.load(std::memory_order_relaxed) == 0) {
        return;
    }
    g_in_isr = true;
    for (;;) {
        uint32_t p = g_pending.load();
        if (p == 0) {
            break;
        }
        unsigned line = (unsigned)__builtin_ctz(p);
        // Cleared before the handler runs, so that a new request made meanwhile stays pending
        // instead of being lost.
        g_pending.fetch_and(~(1u << line));
        if (g_trace_on) {
            sim_trace("irq %u", line);
        }
        if (g_isr[line] != nullptr) {
            g_isr[line](g_isr_arg[line]);
        }
        // A handler may have used up time or set a timer that is already due.
        check_timer();
    }
    // Cleared before the hook because the hook may switch contexts, and the flag is shared: the
    // next context could take no interrupts while it was still set.
    g_in_isr = false;
    if (g_isr_exit_hook != nullptr) {
        g_isr_exit_hook();
    }
}

void add_guard(uintptr_t lo, uintptr_t hi, const char *name) {
    for (auto &g : g_guards) {
        if (g.lo == 0) {
            g = {lo, hi, name};
            return;
        }
    }
}

void remove_guard(uintptr_t lo) {
    for (auto &g : g_guards) {
        if (g.lo == lo) {
            g = {0, 0, nullptr};
        }
    }
}

void on_segv(int sig, siginfo_t *info, void *uc) {
    uintptr_t a = (uintptr_t)info->si_addr;
    for (auto &g : g_guards) {
        if (g.lo != 0 && a >= g.lo && a < g.hi) {
            char msg[128];
            snprintf(msg, sizeof msg, "stack overflow in thread %s", g.name);
            sim_cpu_fatal(msg);
        }
    }
    // Not ours: let the previous handler (or the default action) have it.
    if (g_prev_segv.sa_flags & SA_SIGINFO) {
        g_prev_segv.sa_sigaction(sig, info, uc);
    } else if (g_prev_segv.sa_handler != SIG_IGN && g_prev_segv.sa_handler != SIG_DFL) {
        g_prev_segv.sa_handler(sig);
    } else {
        // Returning repeats the faulting access, which now gets the default action and ends the
        // process.
        signal(sig, SIG_DFL);
    }
}

void install_fault_handler() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_segv;
    // On an overflow the thread's own stack is unusable, so the handler must run on the alternate
    // stack that trampoline set up.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &g_prev_segv);
}

void reap_zombies() {
    while (g_zombies != nullptr) {
        sim_ctx_t *z = g_zombies;
        g_zombies = z->next_zombie;
        // The exiting thread is still running on this mapping until trampoline returns, so the
        // join must come before the munmap.
        pthread_join(z->thread, nullptr);
        remove_guard((uintptr_t)z->map);
        munmap(z->map, z->map_size);
        sem_destroy(&z->run);
        sem_destroy(&z->ready);
        delete z;
    }
}

void park(sim_ctx_t *self) {
    // A signal can interrupt the wait without a post, hence the retry. A post made before the wait
    // begins is remembered, so no handover is missed.
    while (sem_wait(&self->run) != 0 && errno == EINTR) {
    }
}

// Body of every context's host thread: measures the stack, parks until first switched to, runs the
// entry, and cleans up once sim_ctx_exit jumps back here.
void *trampoline(void *p) {
    sim_ctx_t *ctx = (sim_ctx_t *)p;
    // The fault handler needs a stack of its own to report an overflow.
    stack_t ss;
    ss.ss_sp = mmap(nullptr, ALTSTACK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ss.ss_size = ALTSTACK;
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);

    // Place the guard exactly below the bytes the thread asked for.
    ctx->usable_top = (uintptr_t)__builtin_frame_address(0) & ~(uintptr_t)63;
    ctx->stack_start = ctx->usable_top - ctx->want;
    // Protection works on whole pages, and rounding down keeps the requested bytes accessible: a
    // stack_start of 0x5a40 gives a guard ending at 0x5000.
    uintptr_t guard_hi = ctx->stack_start & ~(uintptr_t)(PAGE - 1);
    mprotect(ctx->map, guard_hi - (uintptr_t)ctx->map, PROT_NONE);
    add_guard((uintptr_t)ctx->map, guard_hi, ctx->name);
    // Posted last, since sim_ctx_create returns on it and its caller may then read the stack
    // bounds.
    sem_post(&ctx->ready);

    // The first pass returns 0 and runs the entry. The longjmp in sim_ctx_exit returns 1 here and
    // falls through to the cleanup, so the thread ends normally and can be joined.
    if (setjmp(ctx->base) == 0) {
        park(ctx);
        ctx->entry(ctx->arg);
        sim_cpu_fatal("a thread entry returned to nowhere");
    }
    stack_t off;
    off.ss_sp = nullptr;
    off.ss_size = 0;
    off.ss_flags = SS_DISABLE;
    // The alternate stack must be disabled before its memory is unmapped.
    sigaltstack(&off, nullptr);
    munmap(ss.ss_sp, ALTSTACK);
    return nullptr;
}

}  // namespace

void sim_cpu_init(const sim_cpu_config_t *config) {
    g_config = *config;
    // Zero counts as unset for this and the stack scale; a zero cost would stop virtual time at
    // preemption points.
    if (g_config.ns_per_point == 0) {
        g_config.ns_per_point = 100;
    }
    if (g_config.stack_scale == 0) {
        g_config.stack_scale = 1;
    }
    if (g_config.seed != 0) {
        g_rng = g_config.seed * 0x9e3779b97f4a7c15ull + 1;
    }
    // Makes the real clock start at zero here, as the virtual one does.
    g_real_base = mono_ns();
    g_virtual_ns = 0;
    install_fault_handler();
}

const sim_cpu_config_t *sim_cpu_config() {
    return &g_config;
}

sim_ctx_t *sim_ctx_create(size_t stack_size, sim_ctx_entry_t entry, void *arg, const char *name) {
    reap_zombies();
    sim_ctx_t *ctx = new sim_ctx_t();
    ctx->entry = entry;
    ctx->arg = arg;
    ctx->name = name;
    // Scaled, then rounded up to 16 bytes: 1000 bytes at scale 1 become 1008.
    ctx->want = (stack_size * g_config.stack_scale + 15) & ~(size_t)15;
    // One spare page below the guard so that the guard can be moved to sit
    // exactly below the usable bytes.
    ctx->map_size = ((ctx->want + PAGE - 1) & ~(PAGE - 1)) + RESERVE + 2 * PAGE;
    ctx->map = (char *)mmap(nullptr, ctx->map_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                            -1, 0);
    if (ctx->map == MAP_FAILED) {
        sim_cpu_fatal("out of host memory for a thread stack");
    }
    sem_init(&ctx->run, 0, 0);
    sem_init(&ctx->ready, 0, 0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, ctx->map, ctx->map_size);
    if (pthread_create(&ctx->thread, &attr, trampoline, ctx) != 0) {
        sim_cpu_fatal("cannot start a host thread");
    }
    pthread_attr_destroy(&attr);
    while (sem_wait(&ctx->ready) != 0 && errno == EINTR) {
    }
    return ctx;
}

// The size reaches to the top of the mapping, so size minus delta is exactly the scaled and
// rounded stack the creator asked for.
void sim_ctx_stack(const sim_ctx_t *ctx, uintptr_t *start, size_t *size, size_t *delta) {
    uintptr_t map_top = (uintptr_t)ctx->map + ctx->map_size;
    *start = ctx->stack_start;
    *size = map_top - ctx->stack_start;
    *delta = map_top - ctx->usable_top;
}

void sim_ctx_switch(sim_ctx_t *to) {
    sim_ctx_t *self = g_current;
    if (to == self) {
        return;
    }
    if (g_trace_on) {
        sim_trace("switch %s -> %s", self ? self->name : "-", to->name);
    }
    // Set before the post, because the target may run at once and must find itself current.
    g_current = to;
    sem_post(&to->run);
    park(self);
}

void sim_ctx_exit(sim_ctx_t *to) {
    sim_ctx_t *self = g_current;
    if (g_trace_on) {
        sim_trace("exit %s -> %s", self->name, to->name);
    }
    // Queued before the core is handed over, as the list has no lock. If the next context reaps at
    // once, its join waits for this thread to finish.
    self->next_zombie = g_zombies;
    g_zombies = self;
    g_current = to;
    sem_post(&to->run);
    longjmp(self->base, 1);
}

sim_ctx_t *sim_ctx_current() {
    return g_current;
}

const char *sim_ctx_name(const sim_ctx_t *ctx) {
    return ctx ? ctx->name : "-";
}

void sim_cpu_run(sim_ctx_t *first) {
    g_current = first;
    sem_post(&first->run);
    for (;;) {
        // Returns after any handled signal, hence the loop.
        pause();
    }
}

void sim_cpu_set_halt_hook(void (*hook)(int code)) {
    g_halt_hook = hook;
}

void sim_cpu_halt(int code) {
    if (g_halt_hook != nullptr) {
        g_halt_hook(code);
    }
    _exit(code);
}

void sim_cpu_set_fatal_hook(void (*hook)(const char *what)) {
    g_fatal_hook = hook;
}

void sim_cpu_fatal(const char *what) {
    if (g_fatal_hook != nullptr) {
        g_fatal_hook(what);
    } else {
        dprintf(2, "board fault: %s\n", what);
    }
    // Reached without a hook or when the hook returns; the board process's report_fatal exits by
    // itself with SIM_EXIT_FATAL.
    _exit(134);
}

void sim_irq_connect(unsigned line, sim_isr_t isr, void *arg) {
    g_isr[line] = isr;
    g_isr_arg[line] = arg;
}

void sim_irq_pend(unsigned line) {
    // Only marks the line; the handler runs later, on the context that holds the core.
    g_pending.fetch_or(1u << line);
}

unsigned sim_irq_lock() {
    unsigned key = g_primask;
    g_primask = 1;
    return key;
}

void sim_irq_unlock(unsigned key) {
    g_primask = key;
    // Nested locks work through the key: an inner lock returns 1, so its unlock keeps the mask,
    // and only the outermost key of 0 delivers.
    if (key == 0) {
        deliver();
    }
}

bool sim_irq_locked() {
    return g_primask != 0;
}

bool sim_irq_any_pending() {
    return g_pending.load() != 0;
}

bool sim_cpu_in_isr() {
    return g_in_isr;
}

void sim_cpu_set_isr_exit_hook(void (*hook)()) {
    g_isr_exit_hook = hook;
}

void sim_cpu_set_external(bool (*poll)(int64_t wait_ns)) {
    g_external = poll;
}

void sim_cpu_set_horizon(uint64_t horizon_ns) {
    g_horizon = horizon_ns;
}

void sim_cpu_set_horizon_hook(void (*hook)(bool idle)) {
    g_horizon_hook = hook;
}

void sim_cpu_set_idle_hook(bool (*hook)(uint64_t now_ns, uint64_t target_ns)) {
    g_idle_hook = hook;
}

void sim_cpu_point(unsigned cost) {
    if (g_config.virtual_clock) {
        uint64_t ns = (uint64_t)cost * g_config.ns_per_point;
        if (g_config.seed != 0) {
            // Jitter adds up to eight times the base cost: cost 2 at 100 ns gives 200 ns plus 0 to
            // 1600.
            ns += sim_cpu_random() % (8 * ns + 1);
        }
        g_virtual_ns += ns;
        if (g_virtual_ns >= g_horizon && g_horizon_hook != nullptr) {
            g_horizon_hook(false);
        }
    }
    // Due timers and outside input are turned into pending bits first, so that the delivery below
    // takes them at this same point.
    check_timer();
    if (g_external != nullptr) {
        g_external(0);
    }
    deliver();
}

// Each pass looks again at pending lines, deadlines and outside input after anything that could
// change them. It runs no interrupt handler through deliver; that is left to the caller's
// unmasking.
bool sim_cpu_wait_for_interrupt() {
    for (;;) {
        if (g_pending.load() != 0) {
            return true;
        }
        uint64_t now = sim_clock_ns();
        uint64_t deadline = next_deadline();
        if (deadline != UINT64_MAX && now >= deadline) {
            check_timer();
            continue;
        }
        if (g_config.virtual_clock) {
            // Input that has already arrived is taken before the clock jumps past it.
            if (g_external != nullptr && g_external(0)) {
                continue;
            }
            if (g_horizon <= now && g_horizon_hook != nullptr) {
                g_horizon_hook(true);
                continue;
            }
            // The poll may have scheduled device work before the deadline.
            deadline = next_deadline();
            // Back to the top, where check_timer pends the line that is due.
            if (deadline != UINT64_MAX && sim_clock_ns() >= deadline) {
                continue;
            }
            // Idle until the next timer or the outside's horizon, whichever
            // comes first.
            uint64_t target = deadline < g_horizon ? deadline : g_horizon;
            if (target != UINT64_MAX) {
                if (g_idle_hook != nullptr) {
                    if (g_idle_hook(now, target)) {
                        continue;
                    }
                    // Device work its wait scheduled comes first.
                    uint64_t sooner = next_deadline();
                    target = sooner < target ? sooner : target;
                }
                if (g_trace_on) {
                    sim_trace("idle until %llu", (unsigned long long)target);
                }
                // Jumps instead of sleeping. With a deadline at 5 ms and the horizon at 3 ms, the
                // clock lands on 3 ms and the next pass calls the horizon hook.
                g_virtual_ns = target;
                continue;
            }
            // No timer and no horizon is left, so only outside input can wake the core; without a
            // poll, or when it pends nothing, the wait is hopeless.
            if (g_external == nullptr || !g_external(-1)) {
                return false;
            }
        } else {
            // The difference is positive, as overdue deadlines were handled above: now at 2 ms and
            // a deadline at 5 ms wait 3000000 ns.
            int64_t wait = deadline == UINT64_MAX ? -1 : (int64_t)(deadline - now);
            if (g_external != nullptr) {
                // The result is not needed, since the next pass checks the pending bits and the
                // timers itself.
                g_external(wait);
            } else if (wait < 0) {
                return false;
            } else {
                timespec ts = {(time_t)(wait / 1000000000), (long)(wait % 1000000000)};
                // An early wake by a signal does no harm: the loop works out the remaining time
                // again.
                nanosleep(&ts, nullptr);
            }
        }
    }
}

uint64_t sim_clock_ns() {
    return g_config.virtual_clock ? g_virtual_ns : mono_ns() - g_real_base;
}

void sim_timer_set(uint64_t deadline_ns) {
    g_deadline = deadline_ns;
    // A deadline already in the past is pended at once, though its handler still waits for a
    // delivery.
    check_timer();
}

void sim_device_timer_set(uint64_t deadline_ns) {
    g_dev_deadline = deadline_ns;
    check_timer();
}

void sim_clock_spin(uint64_t ns) {
    if (g_config.virtual_clock) {
        g_virtual_ns += ns;
        // Raises timers passed on the way but delivers nothing, so a spin is not a preemption
        // point.
        check_timer();
    } else {
        uint64_t end = mono_ns() + ns;
        while (mono_ns() < end) {
        }
    }
}

// Every call advances the one shared state, so an added or dropped call shifts all later numbers,
// including the clock jitter, and changes how a seeded run plays out.
uint64_t sim_cpu_random() {
    g_rng ^= g_rng >> 12;
    g_rng ^= g_rng << 25;
    g_rng ^= g_rng >> 27;
    return g_rng * 0x2545f4914f6cdd1dull;
}

void sim_trace_enable(bool on) {
    g_trace_on = on;
}

void sim_trace(const char *fmt, ...) {
    if (!g_trace_on) {
        return;
    }
    char line[256];
    int n = snprintf(line, sizeof line, "%llu ", (unsigned long long)sim_clock_ns());
    va_list ap;
    va_start(ap, fmt);
    // Text that does not fit the rest of the 256-byte line is cut off.
    vsnprintf(line + n, sizeof line - n, fmt, ap);
    va_end(ap);
    g_trace += line;
    g_trace += '\n';
}

size_t sim_trace_get(char *buf, size_t size) {
    // One byte is kept for the terminator, so size must be at least 1; with size 8, a 20-byte
    // trace yields its first 7 bytes.
    size_t n = g_trace.size() < size - 1 ? g_trace.size() : size - 1;
    memcpy(buf, g_trace.data(), n);
    buf[n] = 0;
    return n;
}
