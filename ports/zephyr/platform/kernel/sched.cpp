// Threads and the scheduler: priorities, the ready queue, blocking and
// waking, timeouts, sleeping and the idle loop.
//
// Only one board thread holds the processor at a time. The ready
// queue holds the threads that could run, highest priority first and in
// arrival order within a priority; the running thread is not in it. A
// thread gives up the processor only inside z_swap, always with interrupts
// masked; interrupts that make a higher-priority thread ready switch to it
// on their way out (the processor's exit hook), unless the running thread is
// cooperative or holds the scheduler lock. The processor's part (contexts,
// masking, the clock) is arch.h's.
#include <cstring>

#include "ports/zephyr/platform/boot.h"
#include "ports/zephyr/platform/kernel/arch.h"
#include "ports/zephyr/platform/kernel/kernel_internal.h"
#include "ports/zephyr/platform/drivers/devices.h"

namespace {

// Null until z_kernel_boot sets it. While the kernel idles it still names the thread that gave up
// the processor last.
k_thread *g_current;
k_thread *g_ready;
// Sorted by deadline, in ticks; the clock compare follows the head.
_timeout *g_timeouts;
// Set while pick_next waits for an interrupt. It stops isr_exit_hook from switching then, because
// pick_next takes the readied thread itself.
bool g_idling;
k_thread g_main_thread;
int (*g_app_main)();
bool g_halt_on_return;

// A smaller number is a higher priority, and negative priorities are cooperative.
bool preemptible(const k_thread *t) {
    return t->prio >= 0 && t->sched_locked == 0;
}

// Links t into a priority-ordered list: after every thread of equal or
// higher priority (front: after strictly higher ones only).
void list_insert(k_thread **head, k_thread *t, bool front) {
    // pp walks the links rather than the threads, so inserting at the head needs no special case.
    // With priorities 1, 3, 3, 5 queued, a new 3 lands right after the 1 when front is set,
    // otherwise after the second 3.
    k_thread **pp = head;
    while (*pp != nullptr && ((*pp)->prio < t->prio || (!front && (*pp)->prio == t->prio))) {
        pp = &(*pp)->next;
    }
    t->next = *pp;
    *pp = t;
}

void list_remove(k_thread **head, k_thread *t) {
    for (k_thread **pp = head; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == t) {
            *pp = t->next;
            t->next = nullptr;
            return;
        }
    }
}

void program_timer() {
    // UINT64_MAX disarms the compare when nothing is queued. Endless waits must stay out of the
    // list, as their deadline of UINT64_MAX would overflow this product.
    z_arch_timer_set(g_timeouts != nullptr ? g_timeouts->deadline * Z_NS_PER_TICK : UINT64_MAX);
}

// The system clock's interrupt: runs every expired timeout in order.
void sysclock_isr() {
    uint64_t now = z_tick_get();
    while (g_timeouts != nullptr && g_timeouts->deadline <= now) {
        // The entry is unlinked before its function runs, so that function may queue the same
        // timeout again.
        _timeout *t = g_timeouts;
        g_timeouts = t->next;
        t->next = nullptr;
        t->linked = false;
        t->fn(t);
    }
    program_timer();
}

// Waits, masked, for an interrupt and takes it. Only the kernel's idle loop
// comes here, when no thread is ready.
void idle_once() {
    g_idling = true;
    z_arch_wait_for_interrupt();
    // Unmasking lets the pending handler run here; it may ready a thread, which pick_next sees
    // once interrupts are masked again.
    z_arch_irq_unlock(0);
    z_arch_irq_lock();
    g_idling = false;
}

// Call with interrupts masked. Idling happens on the context of the thread giving up the
// processor, and the thread returned is already out of the ready queue.
k_thread *pick_next() {
    while (g_ready == nullptr) {
        idle_once();
    }
    k_thread *t = g_ready;
    g_ready = t->next;
    t->next = nullptr;
    return t;
}

// Hands the processor to the best ready thread (idling until there is one)
// and returns once the caller is given it back, restoring its mask key.
int z_swap(unsigned key) {
    k_thread *self = g_current;
    k_thread *next = pick_next();
    // The caller can be its own successor, when a timeout or a handler readies it while it idles
    // here; no context switch is needed then.
    if (next != self) {
        g_current = next;
        z_arch_switch(self, next);
    }
    z_arch_irq_unlock(key);
    // The waker or the timeout stores this while the thread is blocked, so it has to be read after
    // the switch back.
    return self->swap_retval;
}

[[noreturn]] void thread_exit() {
    z_arch_irq_lock();
    k_thread *self = g_current;
    self->state = Z_THREAD_DEAD;
    // Joiners are only queued here; pick_next below then chooses the best ready thread, which may
    // be one of them.
    while (k_thread *t = z_unpend_first(&self->join_queue)) {
        t->swap_retval = 0;
        z_ready(t);
    }
    k_thread *next = pick_next();
    g_current = next;
    z_arch_exit(self, next);
}

void isr_exit_hook() {
    if (g_idling || g_current == nullptr || g_ready == nullptr) {
        return;
    }
    if (preemptible(g_current) && g_ready->prio < g_current->prio) {
        unsigned key = z_arch_irq_lock();
        // A preempted thread goes in front of its equals, so it keeps its turn when the
        // higher-priority thread blocks.
        list_insert(&g_ready, g_current, true);
        z_swap(key);
    }
}

void thread_timeout(_timeout *to) {
    // The timeout is embedded in the thread, so subtracting its offset gives the thread back.
    k_thread *t = (k_thread *)((char *)to - offsetof(k_thread, timeout));
    // sysclock_isr has already unlinked the timeout, which leaves the wait queue to clean up. A
    // sleeping thread is on no queue.
    if (t->state & Z_THREAD_PENDING) {
        list_remove(&t->pended_on->head, t);
        t->pended_on = nullptr;
    }
    t->swap_retval = -EAGAIN;
    z_ready(t);
}

void thread_start_timeout(_timeout *to) {
    k_thread *t = (k_thread *)((char *)to - offsetof(k_thread, timeout));
    z_ready(t);
}

void thread_main(void *arg) {
    k_thread *t = (k_thread *)arg;
    // A new thread is first switched to with interrupts masked and has no z_swap call to return
    // through, so it unmasks them itself.
    z_arch_irq_unlock(0);
    t->entry(t->p1, t->p2, t->p3);
    thread_exit();
}

void main_thread_entry(void *, void *, void *) {
    int r = g_app_main();
    // Without the halt flag, returning from here ends the main thread through thread_exit and the
    // others run on.
    if (g_halt_on_return) {
        z_arch_halt(r);
    }
}

void init_thread(k_thread *t, k_thread_entry_t entry, void *p1, void *p2, void *p3, int prio, const char *name) {
    memset(t, 0, sizeof *t);
    t->entry = entry;
    t->p1 = p1;
    t->p2 = p2;
    t->p3 = p3;
    t->prio = prio;
    // prio is the effective priority, which a mutex may raise; base_prio is the one to fall back
    // to.
    t->base_prio = prio;
    strncpy(t->name, name, sizeof t->name - 1);
}

void start_ctx(k_thread *t, k_thread_stack_t *stack, size_t stack_size) {
    z_arch_thread_init(t, stack, stack_size, thread_main);
}

}  // namespace

void z_point() {
    z_arch_point(1);
}

uint64_t z_tick_get() {
    return z_arch_clock_ns() / Z_NS_PER_TICK;
}

uint64_t z_timeout_deadline(k_timeout_t timeout) {
    if (timeout.ticks == K_TICKS_FOREVER) {
        return UINT64_MAX;
    }
    // Started at 10.4 ticks, a timeout of 3 ends at 10 + 3 + 1 = 14, a wait of 3.6 ticks; without
    // the extra tick it would end at 13, after only 2.6.
    uint64_t now_ns = z_arch_clock_ns();
    uint64_t now = now_ns / Z_NS_PER_TICK;
    if (timeout.ticks >= 0) {
        // At least the full number of ticks from now: count from the next
        // tick boundary when between two.
        return now + (uint64_t)timeout.ticks + (timeout.ticks > 0 && now_ns % Z_NS_PER_TICK != 0 ? 1 : 0);
    }
    uint64_t abs = (uint64_t)Z_TICK_ABS(timeout.ticks);
    return abs < now ? now : abs;
}

void z_timeout_add(_timeout *t, uint64_t deadline, void (*fn)(_timeout *t)) {
    if (t->linked) {
        z_timeout_abort(t);
    }
    t->deadline = deadline;
    t->fn = fn;
    t->linked = true;
    _timeout **pp = &g_timeouts;
    // Passing equal deadlines as well makes timeouts due on the same tick run in the order they
    // were added.
    while (*pp != nullptr && (*pp)->deadline <= deadline) {
        pp = &(*pp)->next;
    }
    t->next = *pp;
    *pp = t;
    if (g_timeouts == t) {
        program_timer();
    }
}

void z_timeout_abort(_timeout *t) {
    // z_unpend calls this for threads that wait without a timeout too, so an unlinked entry must
    // be accepted.
    if (!t->linked) {
        return;
    }
    for (_timeout **pp = &g_timeouts; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == t) {
            *pp = t->next;
            break;
        }
    }
    t->next = nullptr;
    t->linked = false;
    program_timer();
}

int z_pend_curr(unsigned key, _wait_q_t *wq, k_timeout_t timeout) {
    k_thread *self = g_current;
    uint64_t deadline = z_timeout_deadline(timeout);
    // A zero wait or a deadline already reached returns without queueing or switching.
    if (deadline != UINT64_MAX && deadline <= z_tick_get()) {
        irq_unlock(key);
        return -EAGAIN;
    }
    // Timing out is the default result; a waker overwrites it before readying the thread.
    self->swap_retval = -EAGAIN;
    if (wq != nullptr) {
        self->state = Z_THREAD_PENDING;
        self->pended_on = wq;
        list_insert(&wq->head, self, false);
    } else {
        self->state = Z_THREAD_SLEEPING;
    }
    if (deadline != UINT64_MAX) {
        z_timeout_add(&self->timeout, deadline, thread_timeout);
    }
    return z_swap(key);
}

k_thread *z_unpend_first(_wait_q_t *wq) {
    k_thread *t = wq->head;
    if (t != nullptr) {
        z_unpend(t);
    }
    return t;
}

// Leaves the state untouched: the caller must follow with z_ready or mark the thread dead.
void z_unpend(k_thread *t) {
    if (t->pended_on != nullptr) {
        list_remove(&t->pended_on->head, t);
        t->pended_on = nullptr;
    }
    z_timeout_abort(&t->timeout);
}

// Queues the thread but does not switch to it; z_reschedule or the interrupt exit does. Wait
// queues and the ready queue share the next link, so t must be off its wait queue first.
void z_ready(k_thread *t) {
    t->state = Z_THREAD_READY;
    list_insert(&g_ready, t, false);
}

void z_reschedule(unsigned key) {
    // Key 0 means interrupts were unmasked before the caller masked them, so no switch happens
    // inside an outer masked section. In a handler the switch is left to isr_exit_hook.
    if (key == 0 && !z_arch_in_isr() && g_ready != nullptr && preemptible(g_current) &&
        g_ready->prio < g_current->prio) {
        list_insert(&g_ready, g_current, true);
        z_swap(key);
        return;
    }
    irq_unlock(key);
}

k_thread *z_current() {
    return g_current;
}

void z_set_prio(k_thread *t, int prio) {
    if (t->prio == prio) {
        return;
    }
    // The running thread is also in state READY but not in the queue, hence the first test. A
    // queued thread is taken out and inserted again, since changing prio in place would break the
    // order.
    if (t != g_current && (t->state & Z_THREAD_READY)) {
        list_remove(&g_ready, t);
        t->prio = prio;
        list_insert(&g_ready, t, false);
    } else if (t->state & Z_THREAD_PENDING) {
        list_remove(&t->pended_on->head, t);
        t->prio = prio;
        list_insert(&t->pended_on->head, t, false);
    } else {
        t->prio = prio;
    }
}

void z_kernel_boot(int (*app_main)(), bool halt_when_main_returns) {
    g_app_main = app_main;
    g_halt_on_return = halt_when_main_returns;
    z_arch_init(sysclock_isr, isr_exit_hook);
    z_fatal_init();
    z_arch_irq_lock();
    z_devices_init();
    k_thread *t = &g_main_thread;
    init_thread(t, main_thread_entry, nullptr, nullptr, nullptr, CONFIG_MAIN_THREAD_PRIORITY, "main");
    start_ctx(t, nullptr, CONFIG_MAIN_STACK_SIZE);
    t->state = Z_THREAD_READY;
    // The main thread becomes current directly and skips the ready queue, which must not hold the
    // running thread.
    g_current = t;
    z_arch_run(t);
}

// ---- Public thread calls ---------------------------------------------------

unsigned int irq_lock() {
    return z_arch_irq_lock();
}

void irq_unlock(unsigned int key) {
    z_arch_irq_unlock(key);
}

bool k_is_in_isr() {
    return z_arch_in_isr();
}

bool k_is_preempt_thread() {
    return !z_arch_in_isr() && preemptible(g_current);
}

int64_t k_uptime_ticks() {
    z_point();
    return (int64_t)z_tick_get();
}

int64_t k_uptime_get() {
    return k_ticks_to_ms_floor64(k_uptime_ticks());
}

uint32_t k_cycle_get_32() {
    z_point();
    // A cycle is one nanosecond here, so the value wraps about every 4.29 seconds; unsigned
    // differences stay right across one wrap.
    return (uint32_t)z_arch_clock_ns();
}

void k_busy_wait(uint32_t usec_to_wait) {
    z_arch_busy_wait_ns((uint64_t)usec_to_wait * 1000);
    z_point();
}

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    if (timeout.ticks == K_TICKS_FOREVER) {
        return {UINT64_MAX};
    }
    if (timeout.ticks == 0) {
        // Tick 0 is never later than the current tick, so sys_timepoint_timeout turns it back into
        // K_NO_WAIT.
        return {0};
    }
    if (timeout.ticks > 0) {
        return {z_timeout_deadline(timeout)};
    }
    return {(uint64_t)Z_TICK_ABS(timeout.ticks)};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint) {
    if (timepoint.tick == UINT64_MAX) {
        return K_FOREVER;
    }
    if (timepoint.tick <= z_tick_get()) {
        return K_NO_WAIT;
    }
    return K_TIMEOUT_ABS_TICKS((k_ticks_t)timepoint.tick);
}

k_tid_t k_thread_create(k_thread *new_thread, k_thread_stack_t *stack, size_t stack_size, k_thread_entry_t entry,
                        void *p1, void *p2, void *p3, int prio, uint32_t options, k_timeout_t delay) {
    (void)options;
    z_point();
    init_thread(new_thread, entry, p1, p2, p3, prio, "thread");
    start_ctx(new_thread, stack, stack_size);
    unsigned key = irq_lock();
    if (K_TIMEOUT_EQ(delay, K_NO_WAIT)) {
        z_ready(new_thread);
        // A higher-priority new thread may run before this call returns to its creator.
        z_reschedule(key);
        return new_thread;
    }
    new_thread->state = Z_THREAD_NEW;
    // With K_FOREVER no timeout is queued and the thread stays new until k_thread_start.
    if (!K_TIMEOUT_EQ(delay, K_FOREVER)) {
        z_timeout_add(&new_thread->timeout, z_timeout_deadline(delay), thread_start_timeout);
    }
    irq_unlock(key);
    return new_thread;
}

void k_thread_start(k_tid_t thread) {
    unsigned key = irq_lock();
    if (thread->state & Z_THREAD_NEW) {
        // Cancels a pending start delay, which would otherwise ready the thread a second time.
        z_timeout_abort(&thread->timeout);
        z_ready(thread);
        z_reschedule(key);
        return;
    }
    irq_unlock(key);
}

int k_thread_join(k_thread *thread, k_timeout_t timeout) {
    z_point();
    unsigned key = irq_lock();
    if (thread->state & Z_THREAD_DEAD) {
        irq_unlock(key);
        return 0;
    }
    if (thread == g_current) {
        irq_unlock(key);
        return -EDEADLK;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        irq_unlock(key);
        return -EBUSY;
    }
    return z_pend_curr(key, &thread->join_queue, timeout);
}

void k_thread_abort(k_tid_t thread) {
    if (thread == g_current && !z_arch_in_isr()) {
        thread_exit();
    }
    unsigned key = irq_lock();
    if (!(thread->state & Z_THREAD_DEAD)) {
        if (thread->state & Z_THREAD_READY) {
            list_remove(&g_ready, thread);
        }
        z_unpend(thread);
        thread->state = Z_THREAD_DEAD;
        while (k_thread *t = z_unpend_first(&thread->join_queue)) {
            t->swap_retval = 0;
            z_ready(t);
        }
    }
    z_reschedule(key);
}

k_tid_t k_current_get() {
    return g_current;
}

void k_thread_priority_set(k_tid_t thread, int prio) {
    z_point();
    unsigned key = irq_lock();
    // While a mutex lends a better priority, a worse one is only recorded as the base. With base 5
    // raised to 2, setting 7 leaves prio at 2 until the unlock, but setting 1 takes effect at
    // once.
    bool boosted = thread->prio < thread->base_prio;
    thread->base_prio = prio;
    if (!boosted || prio < thread->prio) {
        z_set_prio(thread, prio);
    }
    z_reschedule(key);
}

int k_thread_priority_get(k_tid_t thread) {
    return thread->prio;
}

int k_thread_name_set(k_tid_t thread, const char *name) {
    k_thread *t = thread != nullptr ? thread : g_current;
    strncpy(t->name, name, sizeof t->name - 1);
    t->name[sizeof t->name - 1] = 0;
    return 0;
}

const char *k_thread_name_get(k_tid_t thread) {
    return thread->name;
}

void k_yield() {
    z_point();
    unsigned key = irq_lock();
    // Equal priority is enough here, unlike in z_reschedule, and the caller goes behind its
    // equals. Cooperative threads yield this way too.
    if (g_ready != nullptr && g_ready->prio <= g_current->prio) {
        list_insert(&g_ready, g_current, false);
        z_swap(key);
        return;
    }
    irq_unlock(key);
}

int32_t k_sleep(k_timeout_t timeout) {
    z_point();
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        k_yield();
        return 0;
    }
    // Taken before blocking, so that the time left can be worked out when k_wakeup ends the sleep
    // early.
    uint64_t deadline = z_timeout_deadline(timeout);
    unsigned key = irq_lock();
    z_pend_curr(key, nullptr, timeout);
    if (deadline == UINT64_MAX) {
        return INT32_MAX;
    }
    uint64_t now = z_tick_get();
    return now >= deadline ? 0 : (int32_t)k_ticks_to_ms_floor64((int64_t)(deadline - now));
}

int32_t k_msleep(int32_t ms) {
    return k_sleep(K_MSEC(ms));
}

int32_t k_usleep(int32_t us) {
    // The remainder is counted in whole milliseconds: 1.7 ms left gives 1000, and less than 1 ms
    // gives 0.
    return k_sleep(K_USEC(us)) * 1000;
}

void k_wakeup(k_tid_t thread) {
    unsigned key = irq_lock();
    // Threads blocked on a wait queue are left alone; only a plain sleep can be cut short.
    if (thread->state & Z_THREAD_SLEEPING) {
        z_timeout_abort(&thread->timeout);
        thread->swap_retval = 0;
        z_ready(thread);
    }
    z_reschedule(key);
}

void k_sched_lock() {
    z_point();
    g_current->sched_locked++;
}

void k_sched_unlock() {
    // Locks nest, so only the outermost unlock lets a waiting higher-priority thread in; an unlock
    // without a lock changes nothing.
    if (g_current->sched_locked > 0 && --g_current->sched_locked == 0) {
        unsigned key = irq_lock();
        z_reschedule(key);
    }
    z_point();
}

void board_cpu_point(unsigned cost) {
    z_arch_point(cost);
}
