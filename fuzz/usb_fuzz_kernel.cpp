// What the device stack runs on in the USB fuzz targets: a cooperative
// stand-in for the kernel calls it makes (threads on their own stacks,
// message queues, semaphores, timers, the interrupt lock) and for the
// board's end of the USB cable (OUT records the target queues, IN records
// kept for it to look at). Nothing here is preemptive: threads run until
// they wait, interrupts are taken between steps, timers fire when the target
// lets time pass.
#include "fuzz/usb_fuzz_kernel.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <ucontext.h>
#include <vector>

#include <sanitizer/common_interface_defs.h>
#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "sim/cpu.h"
#include "sim/usb_board.h"

namespace {

// Runs the device stack's threads and interrupt handlers deterministically on one host thread,
// driven by the fuzz target. The target queues host records or changes the cable's state, which
// marks the USB interrupt pending; usb_fuzz_settle then repeats step, which calls a handler or
// switches into a ready thread until block switches back. Queue and semaphore calls only change
// counters, which ready polls, so nobody is woken explicitly. The state sits in globals that carry
// over between calls, and handlers must be connected and threads created before settling can reach
// them.
constexpr size_t STACK_BYTES = 512 * 1024;

enum wait_kind { RUNNABLE, WAIT_MSGQ, WAIT_SEM, WAIT_TIME };

struct fthread {
    k_thread *t;
    int prio;
    k_thread_entry_t entry;
    void *p1, *p2, *p3;
    ucontext_t uc;
    void *stack;
    wait_kind wait = RUNNABLE;
    void *on = nullptr;     // the queue or semaphore waited for
    bool timed = false;     // the wait has a timeout (taken when nothing else moves)
    bool timed_out = false;
};

std::vector<fthread *> g_threads;
fthread *g_current;  // null: the target's own context ("main")
ucontext_t g_main_uc;
void *g_main_fake_stack;

struct timer_rec {
    k_timer *t;
    bool running;
};
std::vector<timer_rec> g_timers;

sim_isr_t g_isr[SIM_IRQ_COUNT];
void *g_isr_arg[SIM_IRQ_COUNT];
unsigned g_pending;

// ---- The cable --------------------------------------------------------------------

std::deque<std::vector<uint8_t>> g_out[SIM_USB_ENDPOINTS];
uint8_t g_gen;
bool g_vbus = true;
bool g_pullup;
size_t g_in_room = SIZE_MAX;
std::vector<usb_fuzz_in_t> g_in_log;

fthread *find(k_thread *t) {
    for (fthread *f : g_threads) {
        if (f->t == t) {
            return f;
        }
    }
    return nullptr;
}

// makecontext hands over int-sized arguments, so the record's address comes in two halves:
// 0x7f0012345678 arrives as lo 0x12345678 and hi 0x7f00. Shifting by 16 twice stays defined even
// where uintptr_t has 32 bits, which a single shift by 32 would not.
void trampoline(unsigned lo, unsigned hi) {
    uintptr_t p = (uintptr_t)lo | ((uintptr_t)hi << 16 << 16);
    fthread *f = reinterpret_cast<fthread *>(p);
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
    f->entry(f->p1, f->p2, f->p3);
    fprintf(stderr, "usb fuzz kernel: thread %s returned\n", f->t->name);
    abort();
}

// Back to the target's context from a thread that waits.
void block(wait_kind kind, void *on, bool timed) {
    fthread *f = g_current;
    if (f == nullptr) {
        fprintf(stderr, "usb fuzz kernel: the main context cannot wait\n");
        abort();
    }
    // Recorded before the switch, because the scheduler decides from these fields when to resume
    // f. Clearing timed_out keeps an earlier expiry from ending this wait.
    f->wait = kind;
    f->on = on;
    f->timed = timed;
    f->timed_out = false;
    void *fake;
    __sanitizer_start_switch_fiber(&fake, g_main_fake_stack, 0);
    swapcontext(&f->uc, &g_main_uc);
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
}

bool ready(const fthread *f) {
    switch (f->wait) {
        case RUNNABLE:
            return true;
        case WAIT_MSGQ:
            return static_cast<k_msgq *>(f->on)->used_msgs > 0 || f->timed_out;
        case WAIT_SEM:
            return static_cast<k_sem *>(f->on)->count > 0 || f->timed_out;
        case WAIT_TIME:
            return f->timed_out;
    }
    return false;
}

void run(fthread *f) {
    f->wait = RUNNABLE;
    g_current = f;
    __sanitizer_start_switch_fiber(&g_main_fake_stack, f->stack, STACK_BYTES);
    swapcontext(&g_main_uc, &f->uc);
    __sanitizer_finish_switch_fiber(g_main_fake_stack, nullptr, nullptr);
    // Null again outside threads, so handlers and timer callbacks count as the main context and
    // the waiting calls below return instead of blocking.
    g_current = nullptr;
}

// One step: a pending interrupt, else the first ready thread by priority.
bool step() {
    if (g_pending != 0) {
        for (unsigned i = 0; i < SIM_IRQ_COUNT; i++) {
            if (g_pending & (1u << i)) {
                // Cleared before the call, so a handler that pends its own line again gets another
                // step.
                g_pending &= ~(1u << i);
                if (g_isr[i] != nullptr) {
                    g_isr[i](g_isr_arg[i]);
                }
                return true;
            }
        }
    }
    fthread *best = nullptr;
    for (fthread *f : g_threads) {
        // The smaller number wins and the strict comparison keeps creation order on a tie: of
        // priorities 5, 3, 3 the second thread runs.
        if (ready(f) && (best == nullptr || f->prio < best->prio)) {
            best = f;
        }
    }
    if (best == nullptr) {
        return false;
    }
    run(best);
    return true;
}

}  // namespace

// ---- The target's controls ----------------------------------------------------------

void usb_fuzz_settle() {
    // The guard ends threads that keep waking each other; it counts steps, so it does not stop a
    // thread that loops without waiting.
    for (int guard = 0; guard < 100000 && step(); guard++) {
    }
}

void usb_fuzz_pass_time() {
    // Timers fire (interrupt context), sleepers wake, timed waits end.
    std::vector<k_timer *> due;
    // Collected first and called afterwards: a callback may initialise a timer, which can
    // reallocate g_timers, and one it restarts is due at the next call, not in this one.
    for (timer_rec &r : g_timers) {
        if (r.running) {
            r.running = false;
            due.push_back(r.t);
        }
    }
    for (k_timer *t : due) {
        if (t->expiry_fn != nullptr) {
            t->expiry_fn(t);
        }
    }
    // Runs after the callbacks, so a message they queued is already there when the timed wait
    // ends, and the getter can take it rather than report a timeout.
    for (fthread *f : g_threads) {
        if (f->wait != RUNNABLE && f->timed) {
            f->timed_out = true;
        }
    }
    usb_fuzz_settle();
}

void usb_fuzz_host_record(uint8_t ep, uint8_t kind, const uint8_t *data, uint16_t len, bool stale_gen) {
    if (ep >= SIM_USB_ENDPOINTS) {
        return;
    }
    std::vector<uint8_t> rec(sizeof(sim_usb_rec_t) + len);
    sim_usb_rec_t hdr = {};
    hdr.len = len;
    hdr.kind = kind;
    // The cast wraps the generation: when g_gen is 0, a stale record carries 255.
    hdr.gen = stale_gen ? (uint8_t)(g_gen - 1) : g_gen;
    memcpy(rec.data(), &hdr, sizeof hdr);
    if (len > 0) {
        memcpy(rec.data() + sizeof hdr, data, len);
    }
    g_out[ep].push_back(std::move(rec));
    g_pending |= 1u << SIM_IRQ_USB;
}

void usb_fuzz_bus_reset(uint8_t speed) {
    // Advanced before queueing, so the reset record carries the new generation while records still
    // queued keep the old one.
    g_gen++;
    uint8_t s = speed;
    usb_fuzz_host_record(0, SIM_USB_RESET, &s, 1, false);
}

void usb_fuzz_set_vbus(bool on) {
    g_vbus = on;
    g_pending |= 1u << SIM_IRQ_USB;
}

void usb_fuzz_set_in_room(size_t records) {
    g_in_room = records;
    g_pending |= 1u << SIM_IRQ_USB;
}

std::vector<usb_fuzz_in_t> *usb_fuzz_in_log() {
    return &g_in_log;
}

bool usb_fuzz_pullup() {
    return g_pullup;
}

void usb_fuzz_drop_out_queues() {
    for (auto &q : g_out) {
        q.clear();
    }
}

// ---- The board's end of the cable ------------------------------------------------------

bool sim_usb_board_present() {
    return true;
}

bool sim_usb_board_vbus() {
    return g_vbus;
}

void sim_usb_board_pullup(bool on) {
    g_pullup = on;
}

void sim_usb_board_console_written(uint32_t) {
}

// The pointer refers to the queued bytes themselves and ends with the pop or a drop; records
// queued later do not move them.
const sim_usb_rec_t *sim_usb_board_peek(unsigned ep) {
    if (ep >= SIM_USB_ENDPOINTS || g_out[ep].empty()) {
        return nullptr;
    }
    return reinterpret_cast<const sim_usb_rec_t *>(g_out[ep].front().data());
}

bool sim_usb_board_ep0_superseded() {
    // Starts behind the front record, the one peek returns: a reset at index 1 or later answers
    // true, a reset at the front followed only by data answers false.
    for (size_t k = 1; k < g_out[0].size(); k++) {
        if (reinterpret_cast<const sim_usb_rec_t *>(g_out[0][k].data())->kind != SIM_USB_DATA) {
            return true;
        }
    }
    return false;
}

void sim_usb_board_pop(unsigned ep) {
    if (ep < SIM_USB_ENDPOINTS && !g_out[ep].empty()) {
        g_out[ep].pop_front();
    }
}

bool sim_usb_board_send(unsigned ep, uint8_t kind, uint8_t flags, const void *data, uint16_t len) {
    if (g_in_room == 0) {
        return false;
    }
    if (g_in_room != SIZE_MAX) {
        g_in_room--;
    }
    usb_fuzz_in_t r;
    r.ep = (uint8_t)ep;
    r.kind = kind;
    r.flags = flags;
    r.data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + (data ? len : 0));
    // Beyond 4096 records the log drops new ones while the send still succeeds, which bounds
    // memory if the target never empties the log.
    if (g_in_log.size() < 4096) {
        g_in_log.push_back(std::move(r));
    }
    return true;
}

bool sim_usb_board_in_taken(unsigned) {
    // Tracks the shared room, not the endpoint: after usb_fuzz_set_in_room(1), one send makes this
    // false.
    return g_in_room != 0;
}

void sim_usb_board_set_gen(uint8_t gen) {
    g_gen = gen;
}

uint8_t sim_usb_board_gen() {
    return g_gen;
}

void sim_irq_connect(unsigned line, sim_isr_t isr, void *arg) {
    if (line < SIM_IRQ_COUNT) {
        g_isr[line] = isr;
        g_isr_arg[line] = arg;
    }
}

void sim_irq_pend(unsigned line) {
    if (line < SIM_IRQ_COUNT) {
        g_pending |= 1u << line;
    }
}

// ---- The kernel calls ---------------------------------------------------------------------

unsigned int irq_lock() {
    return 0;
}

void irq_unlock(unsigned int) {
}

bool k_is_in_isr() {
    return false;
}

void printk(const char *, ...) {
}

// Does not enter the thread: it is listed as ready for a later step, whatever start delay was
// given. The caller's stack is ignored in favour of one of STACK_BYTES, the size that run
// announces to the sanitizer.
k_tid_t k_thread_create(k_thread *new_thread, k_thread_stack_t *, size_t, k_thread_entry_t entry, void *p1, void *p2,
                        void *p3, int prio, uint32_t, k_timeout_t) {
    fthread *f = new fthread;
    f->t = new_thread;
    f->prio = prio;
    f->entry = entry;
    f->p1 = p1;
    f->p2 = p2;
    f->p3 = p3;
    f->stack = malloc(STACK_BYTES);
    getcontext(&f->uc);
    f->uc.uc_stack.ss_sp = f->stack;
    f->uc.uc_stack.ss_size = STACK_BYTES;
    f->uc.uc_link = nullptr;
    uintptr_t p = reinterpret_cast<uintptr_t>(f);
    makecontext(&f->uc, (void (*)())trampoline, 2, (unsigned)(p & 0xffffffffu), (unsigned)((uint64_t)p >> 32));
    g_threads.push_back(f);
    return new_thread;
}

int k_thread_name_set(k_tid_t thread, const char *name) {
    snprintf(thread->name, sizeof thread->name, "%s", name);
    return 0;
}

// The duration does not count: a thread sleeps until usb_fuzz_pass_time, and the main context
// returns at once.
int32_t k_msleep(int32_t) {
    if (g_current != nullptr) {
        block(WAIT_TIME, nullptr, true);
    }
    return 0;
}

void k_msgq_init(k_msgq *q, char *buffer, size_t msg_size, uint32_t max_msgs) {
    memset(q, 0, sizeof *q);
    q->msg_size = msg_size;
    q->max_msgs = max_msgs;
    q->buffer_start = buffer;
    q->buffer_end = buffer + msg_size * max_msgs;
    q->read_ptr = q->write_ptr = buffer;
}

// Never waits, whatever the timeout: a full queue fails at once. used_msgs tells full from empty,
// since the pointers are equal in both cases; with 4 messages of 8 bytes, the fourth put reaches
// offset 32 and wraps to 0.
int k_msgq_put(k_msgq *q, const void *data, k_timeout_t) {
    if (q->used_msgs == q->max_msgs) {
        return -ENOMSG;
    }
    memcpy(q->write_ptr, data, q->msg_size);
    q->write_ptr += q->msg_size;
    if (q->write_ptr == q->buffer_end) {
        q->write_ptr = q->buffer_start;
    }
    q->used_msgs++;
    return 0;
}

int k_msgq_get(k_msgq *q, void *data, k_timeout_t timeout) {
    while (q->used_msgs == 0) {
        // Outside a thread even K_FOREVER fails here, because block would abort.
        if (K_TIMEOUT_EQ(timeout, K_NO_WAIT) || g_current == nullptr) {
            return -ENOMSG;
        }
        block(WAIT_MSGQ, q, !K_TIMEOUT_EQ(timeout, K_FOREVER));
        if (q->used_msgs == 0 && g_current->timed_out) {
            return -EAGAIN;
        }
    }
    memcpy(data, q->read_ptr, q->msg_size);
    q->read_ptr += q->msg_size;
    if (q->read_ptr == q->buffer_end) {
        q->read_ptr = q->buffer_start;
    }
    q->used_msgs--;
    return 0;
}

uint32_t k_msgq_num_used_get(k_msgq *q) {
    return q->used_msgs;
}

uint32_t k_msgq_num_free_get(k_msgq *q) {
    return q->max_msgs - q->used_msgs;
}

void k_msgq_purge(k_msgq *q) {
    q->used_msgs = 0;
    q->read_ptr = q->write_ptr = q->buffer_start;
}

int k_sem_init(k_sem *sem, unsigned int initial_count, unsigned int limit) {
    memset(sem, 0, sizeof *sem);
    sem->count = initial_count;
    sem->limit = limit;
    return 0;
}

int k_sem_take(k_sem *sem, k_timeout_t timeout) {
    while (sem->count == 0) {
        if (K_TIMEOUT_EQ(timeout, K_NO_WAIT) || g_current == nullptr) {
            return -EBUSY;
        }
        block(WAIT_SEM, sem, !K_TIMEOUT_EQ(timeout, K_FOREVER));
        if (sem->count == 0 && g_current->timed_out) {
            return -EAGAIN;
        }
    }
    sem->count--;
    return 0;
}

void k_sem_give(k_sem *sem) {
    // Gives beyond the limit are lost: with limit 1, two gives allow one take.
    if (sem->count < sem->limit) {
        sem->count++;
    }
}

void k_sem_reset(k_sem *sem) {
    sem->count = 0;
}

void k_timer_init(k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
    // A timer initialised again reuses its record and is stopped, so a single start cannot fire it
    // twice.
    for (timer_rec &r : g_timers) {
        if (r.t == timer) {
            r.running = false;
            return;
        }
    }
    g_timers.push_back({timer, false});
}

void k_timer_start(k_timer *timer, k_timeout_t, k_timeout_t) {
    for (timer_rec &r : g_timers) {
        if (r.t == timer) {
            // Both times are ignored and usb_fuzz_pass_time clears the flag, so a timer fires once
            // per start, at the next passing of time.
            r.running = true;
            return;
        }
    }
}

void k_timer_stop(k_timer *timer) {
    for (timer_rec &r : g_timers) {
        if (r.t == timer) {
            r.running = false;
        }
    }
}

bool device_is_ready(const device *dev) {
    return dev != nullptr;
}
