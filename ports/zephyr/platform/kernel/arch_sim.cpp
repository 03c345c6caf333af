// The scheduler's processor on the simulated board: each thread a host
// context of sim/cpu.h, the system clock on its timer compare.
#include "ports/zephyr/platform/kernel/arch.h"

#include <cerrno>

#include "sim/board.h"
#include "sim/cpu.h"

namespace {

void (*g_sysclock_isr)();

void sysclock_line(void *) {
    g_sysclock_isr();
}

sim_ctx_t *ctx_of(const k_thread *t) {
    return (sim_ctx_t *)t->ctx;
}

}  // namespace

void z_arch_init(void (*sysclock_isr)(), void (*isr_exit_hook)()) {
    g_sysclock_isr = sysclock_isr;
    sim_cpu_set_isr_exit_hook(isr_exit_hook);
    sim_irq_connect(SIM_IRQ_SYSCLOCK, sysclock_line, nullptr);
}

// The processor provides the stack memory (with a guard below it): only the
// size is the firmware's.
void z_arch_thread_init(k_thread *t, k_thread_stack_t *stack, size_t size, void (*entry)(void *)) {
    (void)stack;
    sim_ctx_t *ctx = sim_ctx_create(size, entry, t, t->name);
    t->ctx = ctx;
    sim_ctx_stack(ctx, &t->stack_info.start, &t->stack_info.size, &t->stack_info.delta);
}

void z_arch_switch(k_thread *from, k_thread *to) {
    (void)from;
    sim_ctx_switch(ctx_of(to));
}

void z_arch_exit(k_thread *from, k_thread *to) {
    (void)from;
    sim_ctx_exit(ctx_of(to));
}

void z_arch_run(k_thread *first) {
    sim_cpu_run(ctx_of(first));
}

unsigned z_arch_irq_lock() {
    return sim_irq_lock();
}

void z_arch_irq_unlock(unsigned key) {
    sim_irq_unlock(key);
}

bool z_arch_in_isr() {
    return sim_cpu_in_isr();
}

void z_arch_wait_for_interrupt() {
    if (!sim_cpu_wait_for_interrupt()) {
        printk("FATAL: every thread waits and nothing can wake one\n");
        sim_board_exit(SIM_EXIT_HANG);
    }
}

uint64_t z_arch_clock_ns() {
    return sim_clock_ns();
}

void z_arch_timer_set(uint64_t deadline_ns) {
    sim_timer_set(deadline_ns);
}

void z_arch_point(unsigned cost) {
    sim_cpu_point(cost);
}

void z_arch_busy_wait_ns(uint64_t ns) {
    sim_clock_spin(ns);
}

void z_arch_halt(int code) {
    sim_cpu_halt(code);
}

// Thread stacks handed out at run time: records of a size only, like those
// K_THREAD_STACK_DEFINE makes here.
namespace {
constexpr int STACK_POOL = 8;
k_thread_stack_t g_stack_pool[STACK_POOL];
bool g_stack_used[STACK_POOL];
}  // namespace

k_thread_stack_t *k_thread_stack_alloc(size_t size, int flags) {
    (void)flags;
    for (int i = 0; i < STACK_POOL; i++) {
        if (!g_stack_used[i]) {
            g_stack_used[i] = true;
            g_stack_pool[i].size = size;
            return &g_stack_pool[i];
        }
    }
    return nullptr;
}

int k_thread_stack_free(k_thread_stack_t *stack) {
    for (int i = 0; i < STACK_POOL; i++) {
        if (&g_stack_pool[i] == stack && g_stack_used[i]) {
            g_stack_used[i] = false;
            return 0;
        }
    }
    return -EINVAL;
}
