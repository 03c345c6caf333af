// The kernel services the firmware uses: threads and scheduling, time and
// timeouts, timers, events, semaphores, mutexes, message queues, polling of
// signals and memory slabs. Names and behaviour follow the operating system's
// public interface; the implementation is this platform's own and runs on the
// simulated processor or on the ARM core.
//
// Configuration: 10 000 ticks per second, 15 preemptible priorities (0 to 14,
// lower numbers run first) and 16 cooperative ones (-16 to -1, never
// preempted by other threads), a 24 288-byte main thread stack.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <zephyr/irq.h>
#include <zephyr/sys/printk.h>

#define CONFIG_SYS_CLOCK_TICKS_PER_SEC 10000
#define CONFIG_NUM_PREEMPT_PRIORITIES 15
#define CONFIG_NUM_COOP_PRIORITIES 16
#define CONFIG_MAIN_STACK_SIZE 24288
#define CONFIG_MAIN_THREAD_PRIORITY 0

#define K_LOWEST_THREAD_PRIO CONFIG_NUM_PREEMPT_PRIORITIES
#define K_LOWEST_APPLICATION_THREAD_PRIO (K_LOWEST_THREAD_PRIO - 1)
#define K_HIGHEST_THREAD_PRIO (-CONFIG_NUM_COOP_PRIORITIES)
#define K_PRIO_COOP(x) (-(CONFIG_NUM_COOP_PRIORITIES - (x)))
#define K_PRIO_PREEMPT(x) (x)

#ifndef BIT
#define BIT(n) (1UL << (n))
#endif

// ---- Time --------------------------------------------------------------

typedef int64_t k_ticks_t;

// A timeout: no wait, forever, a relative number of ticks, or an absolute
// tick (encoded below K_TICKS_FOREVER).
struct k_timeout_t {
    k_ticks_t ticks;
};

#define K_TICKS_FOREVER ((k_ticks_t)-1)
#define K_NO_WAIT (k_timeout_t{0})
#define K_FOREVER (k_timeout_t{K_TICKS_FOREVER})
#define K_TICKS(t) (k_timeout_t{(k_ticks_t)(t) > 0 ? (k_ticks_t)(t) : 0})
#define K_NSEC(t) K_TICKS(k_ns_to_ticks_ceil64(t))
#define K_USEC(t) K_TICKS(k_us_to_ticks_ceil64(t))
#define K_MSEC(ms) K_TICKS(k_ms_to_ticks_ceil64(ms))
#define K_SECONDS(s) K_MSEC((int64_t)(s) * 1000)
#define K_TIMEOUT_EQ(a, b) ((a).ticks == (b).ticks)
#define Z_TICK_ABS(t) (K_TICKS_FOREVER - 1 - (t))
// An absolute timeout at tick t (t <= 0 gives tick 0).
#define K_TIMEOUT_ABS_TICKS(t) (k_timeout_t{Z_TICK_ABS((k_ticks_t)(t) > 0 ? (k_ticks_t)(t) : 0)})
#define K_TIMEOUT_ABS_MS(t) K_TIMEOUT_ABS_TICKS(k_ms_to_ticks_ceil64(t))

// A moment on the kernel's tick clock (UINT64_MAX: never).
struct k_timepoint_t {
    uint64_t tick;
};

inline int64_t k_ms_to_ticks_ceil64(int64_t ms) { return ms * (CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000); }
inline int64_t k_us_to_ticks_ceil64(int64_t us) { return (us + 99) / 100; }
inline int64_t k_ns_to_ticks_ceil64(int64_t ns) { return (ns + 99999) / 100000; }
inline int64_t k_ticks_to_ms_floor64(int64_t t) { return t / (CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000); }
inline int64_t k_ticks_to_us_floor64(int64_t t) { return t * 100; }

// Ticks since power-on.
int64_t k_uptime_ticks();
int64_t k_uptime_get();
inline uint32_t k_uptime_get_32() { return (uint32_t)k_uptime_get(); }
uint32_t k_cycle_get_32();
// Spins without giving up the processor.
void k_busy_wait(uint32_t usec_to_wait);

// The moment a timeout started now expires, and back.
k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);
inline int sys_timepoint_cmp(k_timepoint_t a, k_timepoint_t b) {
    return a.tick == b.tick ? 0 : (a.tick < b.tick ? -1 : 1);
}
inline bool sys_timepoint_expired(k_timepoint_t timepoint) {
    return K_TIMEOUT_EQ(sys_timepoint_timeout(timepoint), K_NO_WAIT);
}

// ---- Kernel-private bookkeeping ---------------------------------------

struct k_thread;
struct k_poll_event;

struct _wait_q_t {
    k_thread *head;  // waiters, highest priority first, then arrival order
};

struct _timeout {
    _timeout *next;
    uint64_t deadline;  // absolute tick
    void (*fn)(_timeout *t);
    bool linked;
};

struct _poller_list {
    k_poll_event *head;
};

// ---- Threads -------------------------------------------------------------

typedef void (*k_thread_entry_t)(void *p1, void *p2, void *p3);
typedef k_thread *k_tid_t;

#if defined(__arm__)
// A thread stack: the memory itself, 8-byte aligned as the procedure call
// standard wants, kept out of start-up zeroing.
struct k_thread_stack_t {
    uint64_t word;
};

#define K_KERNEL_STACK_DEFINE(sym, sz) \
    __attribute__((section(".noinit.stacks"))) k_thread_stack_t sym[((sz) + 7) / 8]
#define K_THREAD_STACK_DEFINE(sym, sz) K_KERNEL_STACK_DEFINE(sym, sz)
#define K_THREAD_STACK_SIZEOF(sym) sizeof(sym)
#else
// A thread stack: only its size lives in firmware memory; the simulated
// processor provides the memory with a guard below it.
struct k_thread_stack_t {
    size_t size;
};

#define K_KERNEL_STACK_DEFINE(sym, sz) k_thread_stack_t sym[1] = {{(sz)}}
#define K_THREAD_STACK_DEFINE(sym, sz) k_thread_stack_t sym[1] = {{(sz)}}
#define K_THREAD_STACK_SIZEOF(sym) ((sym)[0].size)
#endif
#define K_ESSENTIAL BIT(0)
#define K_USER BIT(2)

struct _thread_stack_info {
    uintptr_t start;  // lowest usable address
    size_t size;
    size_t delta;  // bytes at the top taken before the entry ran
};

struct k_thread {
    _thread_stack_info stack_info;
    char name[32];
    // Kernel-private from here on.
    void *ctx;  // the processor's record of the thread's context
    int prio;
    int base_prio;  // priority without inheritance
    uint8_t state;
    uint8_t sched_locked;
    k_thread *next;     // ready queue or wait queue link
    _wait_q_t *pended_on;
    _timeout timeout;
    int swap_retval;
    void *swap_data;
    uint32_t swap_word;
    _wait_q_t join_queue;
    k_thread_entry_t entry;
    void *p1, *p2, *p3;
    unsigned irq_key;
};

k_tid_t k_thread_create(k_thread *new_thread, k_thread_stack_t *stack, size_t stack_size, k_thread_entry_t entry,
                        void *p1, void *p2, void *p3, int prio, uint32_t options, k_timeout_t delay);
int k_thread_join(k_thread *thread, k_timeout_t timeout);
void k_thread_abort(k_tid_t thread);
k_thread_stack_t *k_thread_stack_alloc(size_t size, int flags);
int k_thread_stack_free(k_thread_stack_t *stack);
k_tid_t k_current_get();
void k_thread_priority_set(k_tid_t thread, int prio);
int k_thread_priority_get(k_tid_t thread);
int k_thread_name_set(k_tid_t thread, const char *name);
const char *k_thread_name_get(k_tid_t thread);
void k_thread_start(k_tid_t thread);
void k_yield();
int32_t k_sleep(k_timeout_t timeout);
int32_t k_msleep(int32_t ms);
int32_t k_usleep(int32_t us);
void k_wakeup(k_tid_t thread);
// Holds off preemption of the current thread by other threads (interrupts
// still run). Nests.
void k_sched_lock();
void k_sched_unlock();
bool k_is_in_isr();
bool k_is_preempt_thread();

// ---- Timers --------------------------------------------------------------

struct k_timer;
typedef void (*k_timer_expiry_t)(k_timer *timer);
typedef void (*k_timer_stop_t)(k_timer *timer);

struct k_timer {
    _timeout timeout;
    _wait_q_t wait_q;
    k_timer_expiry_t expiry_fn;  // runs in interrupt context
    k_timer_stop_t stop_fn;
    k_ticks_t period;
    uint32_t status;
    void *user_data;
};

#define K_TIMER_DEFINE(name, expiry, stop) k_timer name = {{}, {}, (expiry), (stop), 0, 0, nullptr}

void k_timer_init(k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn);
void k_timer_start(k_timer *timer, k_timeout_t duration, k_timeout_t period);
void k_timer_stop(k_timer *timer);
uint32_t k_timer_status_get(k_timer *timer);
uint32_t k_timer_status_sync(k_timer *timer);
k_ticks_t k_timer_remaining_ticks(const k_timer *timer);
inline uint32_t k_timer_remaining_get(const k_timer *timer) {
    return (uint32_t)k_ticks_to_ms_floor64(k_timer_remaining_ticks(timer));
}
inline void k_timer_user_data_set(k_timer *timer, void *user_data) { timer->user_data = user_data; }
inline void *k_timer_user_data_get(const k_timer *timer) { return timer->user_data; }

// ---- Events --------------------------------------------------------------

struct k_event {
    uint32_t events;
    _wait_q_t wait_q;
};

#define K_EVENT_DEFINE(name) k_event name = {0, {nullptr}}

void k_event_init(k_event *event);
// Each returns the events as they were before the call.
uint32_t k_event_post(k_event *event, uint32_t events);   // adds bits
uint32_t k_event_set(k_event *event, uint32_t events);    // replaces all bits
uint32_t k_event_set_masked(k_event *event, uint32_t events, uint32_t events_mask);
uint32_t k_event_clear(k_event *event, uint32_t events);
// Waits for any (or all) of the events. With reset, every tracked event is
// cleared before waiting, including ones posted just before the call.
// Returns the matching events, 0 on timeout.
uint32_t k_event_wait(k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
uint32_t k_event_wait_all(k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
inline uint32_t k_event_test(k_event *event, uint32_t events_mask) {
    return k_event_wait(event, events_mask, false, K_NO_WAIT);
}

// ---- Semaphores ----------------------------------------------------------

struct k_sem {
    unsigned int count;
    unsigned int limit;
    _wait_q_t wait_q;
    _poller_list pollers;
};

#define K_SEM_MAX_LIMIT 0xffffffffu
#define K_SEM_DEFINE(name, initial, max) k_sem name = {(initial), (max), {nullptr}, {nullptr}}

int k_sem_init(k_sem *sem, unsigned int initial_count, unsigned int limit);
int k_sem_take(k_sem *sem, k_timeout_t timeout);
void k_sem_give(k_sem *sem);
void k_sem_reset(k_sem *sem);
unsigned int k_sem_count_get(k_sem *sem);

// ---- Mutexes -------------------------------------------------------------

// Recursive for its owner; the owner inherits the priority of waiters.
struct k_mutex {
    k_thread *owner;
    uint32_t lock_count;
    _wait_q_t wait_q;
};

#define K_MUTEX_DEFINE(name) k_mutex name = {nullptr, 0, {nullptr}}

int k_mutex_init(k_mutex *mutex);
int k_mutex_lock(k_mutex *mutex, k_timeout_t timeout);
int k_mutex_unlock(k_mutex *mutex);

// ---- Message queues ------------------------------------------------------

struct k_msgq {
    _wait_q_t wait_q;
    size_t msg_size;
    uint32_t max_msgs;
    char *buffer_start;
    char *buffer_end;
    char *read_ptr;
    char *write_ptr;
    uint32_t used_msgs;
};

struct k_msgq_attrs {
    size_t msg_size;
    uint32_t max_msgs;
    uint32_t used_msgs;
};

void k_msgq_init(k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs);
int k_msgq_put(k_msgq *msgq, const void *data, k_timeout_t timeout);
int k_msgq_get(k_msgq *msgq, void *data, k_timeout_t timeout);
int k_msgq_peek(k_msgq *msgq, void *data);
void k_msgq_purge(k_msgq *msgq);
uint32_t k_msgq_num_free_get(k_msgq *msgq);
uint32_t k_msgq_num_used_get(k_msgq *msgq);
void k_msgq_get_attrs(k_msgq *msgq, k_msgq_attrs *attrs);

// ---- Polling -------------------------------------------------------------

enum {
    K_POLL_TYPE_IGNORE = 0,
    K_POLL_TYPE_SIGNAL = BIT(0),
    K_POLL_TYPE_SEM_AVAILABLE = BIT(1),
};
enum {
    K_POLL_STATE_NOT_READY = 0,
    K_POLL_STATE_SIGNALED = BIT(0),
    K_POLL_STATE_SEM_AVAILABLE = BIT(1),
};
enum k_poll_modes { K_POLL_MODE_NOTIFY_ONLY = 0 };

struct k_poll_signal {
    _poller_list pollers;
    unsigned int signaled;
    int result;
};

#define K_POLL_SIGNAL_INITIALIZER(obj) {{nullptr}, 0, 0}

struct k_poll_event {
    k_poll_event *next;  // kernel-private: link on the object while polling
    k_thread *poller;
    uint32_t tag;
    uint32_t type;
    uint32_t state;
    uint32_t mode;
    union {
        void *obj;
        k_poll_signal *signal;
        k_sem *sem;
    };
};

#define K_POLL_EVENT_INITIALIZER(_type, _mode, _obj) {nullptr, nullptr, 0, (_type), 0, (_mode), {(void *)(_obj)}}

void k_poll_event_init(k_poll_event *event, uint32_t type, int mode, void *obj);
// Waits until one of the events is ready; 0, -EAGAIN on timeout.
int k_poll(k_poll_event *events, int num_events, k_timeout_t timeout);
void k_poll_signal_init(k_poll_signal *sig);
void k_poll_signal_reset(k_poll_signal *sig);
void k_poll_signal_check(k_poll_signal *sig, unsigned int *signaled, int *result);
int k_poll_signal_raise(k_poll_signal *sig, int result);

// ---- Memory slabs --------------------------------------------------------

struct k_mem_slab {
    _wait_q_t wait_q;
    char *buffer;
    char *free_list;
    size_t block_size;
    uint32_t num_blocks;
    uint32_t num_used;
};

int k_mem_slab_init(k_mem_slab *slab, void *buffer, size_t block_size, uint32_t num_blocks);
int k_mem_slab_alloc(k_mem_slab *slab, void **mem, k_timeout_t timeout);
void k_mem_slab_free(k_mem_slab *slab, void *mem);
uint32_t k_mem_slab_num_used_get(k_mem_slab *slab);
uint32_t k_mem_slab_num_free_get(k_mem_slab *slab);
