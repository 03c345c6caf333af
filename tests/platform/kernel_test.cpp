// The kernel subset on the simulated processor: scheduling, interrupts,
// locks and the communication objects.
#include <gtest/gtest.h>

#include <zephyr/kernel.h>

#include "board_fixture.h"
#include "sim/board.h"
#include "sim/cpu.h"

namespace {

// Checks the kernel by the order of printed lines: each test runs a board program in which
// threads, interrupts and the main thread print as they get the processor, then compares the log.
// The threads, stacks and kernel objects are globals because the capture-less lambdas share them,
// and each program initialises the ones it uses before starting a thread that needs them. A lower
// number is a higher priority. Several tests first drop the main thread to 14, so that a helper at
// 5 or 3 takes over as soon as it can run.
K_THREAD_STACK_DEFINE(g_stack_a, 2048);
K_THREAD_STACK_DEFINE(g_stack_b, 2048);
k_thread g_a, g_b;
k_sem g_sem;
k_mutex g_mutex;
k_timer g_timer;

TEST(Kernel, HigherPriorityThreadPreemptsAtOnceAndJoinWaits) {
    board_run_t r = run_board([]() {
        k_thread_priority_set(k_current_get(), 14);
        k_sem_init(&g_sem, 0, 1);
        // Priority 5 beats 14 and there is no start delay, so the new thread runs until it blocks
        // on the empty semaphore before this call returns. That is why "a starts" comes before
        // "main after create".
        k_thread_create(&g_a, g_stack_a, K_THREAD_STACK_SIZEOF(g_stack_a), [](void *, void *, void *) {
            printk("a starts\n");
            k_sem_take(&g_sem, K_FOREVER);
            printk("a got the semaphore\n");
        }, nullptr, nullptr, nullptr, 5, 0, K_NO_WAIT);
        printk("main after create\n");
        // The waiting thread is woken, prints and finishes inside this call, so the join below
        // finds it already ended.
        k_sem_give(&g_sem);
        printk("main after give\n");
        int r = k_thread_join(&g_a, K_FOREVER);
        // Joining an ended thread again returns 0 even with K_NO_WAIT, as there is nothing left to
        // wait for.
        printk("joined %d, again %d\n", r, k_thread_join(&g_a, K_NO_WAIT));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "a starts\nmain after create\na got the semaphore\nmain after give\njoined 0, again 0\n");
}

TEST(Kernel, SchedulerLockAndInterruptLockHoldOffPreemption) {
    board_run_t r = run_board([]() {
        k_thread_priority_set(k_current_get(), 14);
        k_sem_init(&g_sem, 0, 1);
        k_thread_create(&g_a, g_stack_a, 2048, [](void *, void *, void *) {
            k_sem_take(&g_sem, K_FOREVER);
            printk("a runs\n");
        }, nullptr, nullptr, nullptr, 5, 0, K_NO_WAIT);
        k_sched_lock();
        // The give makes the other thread ready, but the switch is held back until k_sched_unlock,
        // which lets it run before returning.
        k_sem_give(&g_sem);
        printk("still main under the scheduler lock\n");
        k_sched_unlock();
        printk("main after unlock\n");
        // An interrupt due while masked runs at the unmask.
        k_timer_init(&g_timer, [](k_timer *) { printk("timer isr\n"); }, nullptr);
        k_timer_start(&g_timer, K_TICKS(1), K_NO_WAIT);
        unsigned key = irq_lock();
        // One tick is 100 microseconds, so waiting 1000 microseconds with interrupts masked goes
        // well past the timer's one-tick deadline. The handler stays pending and runs inside
        // irq_unlock, before "unmasked" is printed.
        k_busy_wait(1000);
        printk("masked past the deadline\n");
        irq_unlock(key);
        printk("unmasked\n");
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "still main under the scheduler lock\na runs\nmain after unlock\n"
              "masked past the deadline\ntimer isr\nunmasked\n");
}

TEST(Kernel, MutexIsRecursiveForItsOwnerAndLendsPriority) {
    board_run_t r = run_board([]() {
        k_thread_priority_set(k_current_get(), 14);
        k_mutex_init(&g_mutex);
        // Both locks succeed because the owner may nest them. The mutex is now held twice and
        // needs two unlocks before another thread can have it.
        printk("lock %d %d\n", k_mutex_lock(&g_mutex, K_NO_WAIT), k_mutex_lock(&g_mutex, K_NO_WAIT));
        k_thread_create(&g_a, g_stack_a, 2048, [](void *, void *, void *) {
            // The higher-priority thread is refused with -16 (EBUSY) when it will not wait, and
            // with -1 (EPERM) when it unlocks a mutex it does not own.
            printk("a tries: %d\n", k_mutex_lock(&g_mutex, K_NO_WAIT));
            printk("a unlock not owner: %d\n", k_mutex_unlock(&g_mutex));
            // Blocking here lends priority 3 to the main thread, which would otherwise stay at 14
            // while a more urgent thread waits for it.
            k_mutex_lock(&g_mutex, K_FOREVER);
            printk("a owns it\n");
            k_mutex_unlock(&g_mutex);
        }, nullptr, nullptr, nullptr, 3, 0, K_NO_WAIT);
        printk("main prio while a waits: %d\n", k_thread_priority_get(k_current_get()));
        k_mutex_unlock(&g_mutex);
        printk("still owner after one unlock\n");
        // The second unlock drops the last hold: the mutex passes to the waiting thread and main
        // falls back to 14, so "a owns it" is printed before this call returns. The mutex is free
        // again by the extra unlock, which gives -22 (EINVAL).
        k_mutex_unlock(&g_mutex);
        printk("main prio after: %d, extra unlock %d\n", k_thread_priority_get(k_current_get()),
               k_mutex_unlock(&g_mutex));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "lock 0 0\na tries: -16\na unlock not owner: -1\nmain prio while a waits: 3\n"
              "still owner after one unlock\na owns it\nmain prio after: 14, extra unlock -22\n");
}

// Room for four messages of two bytes. The fifth put therefore has to wait for a reader.
char g_msgq_buf[4 * 2];
k_msgq g_msgq;
k_poll_signal g_signal;
char g_slab_buf[4 * 16] __attribute__((aligned(8)));
k_mem_slab g_slab;

TEST(Kernel, MessageQueuePollSignalAndSlabHandOverBetweenThreads) {
    board_run_t r = run_board([]() {
        k_thread_priority_set(k_current_get(), 14);
        k_msgq_init(&g_msgq, g_msgq_buf, 2, 4);
        k_poll_signal_init(&g_signal);
        // A block size of 3 is refused with -22, as blocks must be a multiple of the pointer size.
        printk("slab init %d, bad %d\n", k_mem_slab_init(&g_slab, g_slab_buf, 16, 4),
               k_mem_slab_init(&g_slab, g_slab_buf, 3, 4));
        // C++ does not fix the order in which the two calls above run, so the slab is set up once
        // more to be certain of four 16-byte blocks.
        k_mem_slab_init(&g_slab, g_slab_buf, 16, 4);
        // The 1 ms start delay lets main fill the queue and block on the fifth put. The reader
        // then drains 1 to 5 without a break, since main, though released by the first get, has
        // the lower priority.
        k_thread_create(&g_a, g_stack_a, 2048, [](void *, void *, void *) {
            uint16_t v;
            for (int i = 0; i < 6; i++) {
                k_msgq_get(&g_msgq, &v, K_FOREVER);
                printk("got %u\n", v);
            }
            k_poll_signal_raise(&g_signal, 42);
            void *blocks[4];
            // Takes all four blocks, so main finds the slab empty (-12, ENOMEM) and then waits
            // until block 2 is freed after the sleep.
            for (auto &b : blocks) {
                k_mem_slab_alloc(&g_slab, &b, K_NO_WAIT);
            }
            k_sleep(K_MSEC(2));
            k_mem_slab_free(&g_slab, blocks[2]);
        }, nullptr, nullptr, nullptr, 5, 0, K_MSEC(1));
        for (uint16_t i = 1; i <= 6; i++) {
            // The sixth message goes straight to the reader already waiting, which preempts main.
            // So "got 6" is logged before "put 6", and the used count is 0.
            int rc = k_msgq_put(&g_msgq, &i, K_FOREVER);
            printk("put %u -> %d (used %u)\n", i, rc, k_msgq_num_used_get(&g_msgq));
        }
        k_poll_event ev = K_POLL_EVENT_INITIALIZER(K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &g_signal);
        int rc = k_poll(&ev, 1, K_FOREVER);
        unsigned signaled;
        int result;
        k_poll_signal_check(&g_signal, &signaled, &result);
        printk("poll %d state %u signaled %u result %d\n", rc, ev.state, signaled, result);
        void *mem;
        printk("slab empty %d\n", k_mem_slab_alloc(&g_slab, &mem, K_NO_WAIT));
        rc = k_mem_slab_alloc(&g_slab, &mem, K_FOREVER);
        // Block 2 starts at 2 * 16 = 32 bytes into the buffer, which shows that the waiter
        // received the very block that was freed.
        printk("slab waited %d, block 2 %d\n", rc, mem == g_slab_buf + 32);
        uint16_t v;
        // The queue is empty already, so the order in which the two arguments are evaluated does
        // not matter: the get times out with -11 (EAGAIN) and four slots are free.
        printk("empty get %d, put after purge %d\n", k_msgq_get(&g_msgq, &v, K_MSEC(1)),
               (k_msgq_purge(&g_msgq), k_msgq_num_free_get(&g_msgq)));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "slab init 0, bad -22\n"
              "put 1 -> 0 (used 1)\nput 2 -> 0 (used 2)\nput 3 -> 0 (used 3)\nput 4 -> 0 (used 4)\n"
              "got 1\ngot 2\ngot 3\ngot 4\ngot 5\nput 5 -> 0 (used 0)\ngot 6\nput 6 -> 0 (used 0)\n"
              "poll 0 state 1 signaled 1 result 42\nslab empty -12\nslab waited 0, block 2 1\n"
              "empty get -11, put after purge 4\n");
}

TEST(Kernel, EventWaitWithResetDropsEventsPostedBefore) {
    // Static, so that the lambda can use it without a capture.
    static k_event ev;
    board_run_t r = run_board([]() {
        k_event_init(&ev);
        k_event_post(&ev, 0x5);
        // Waiting does not consume events: 0x4 matches here, and the next call still finds both
        // bits of 0x5.
        printk("no reset %x\n", k_event_wait(&ev, 0x4, false, K_NO_WAIT));
        printk("all of 0x5 %x\n", k_event_wait_all(&ev, 0x5, false, K_NO_WAIT));
        printk("set replaces, was %x\n", k_event_set(&ev, 0x2));
        // The reset clears the event before the check, so even the 0x2 set on the line above is
        // gone and the result is 0.
        printk("reset %x\n", k_event_wait(&ev, 0x2, true, K_NO_WAIT));
        // 3 ms are 30 ticks, and one more is added because the wait starts inside a tick. The
        // clock began at 0, hence 31.
        uint32_t got = k_event_wait(&ev, 0x2, false, K_MSEC(3));
        printk("timeout %x after %lld\n", got, (long long)k_uptime_ticks());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "no reset 4\nall of 0x5 5\nset replaces, was 5\nreset 0\ntimeout 0 after 31\n");
}

TEST(Kernel, TimepointsAndAbsoluteTimeouts) {
    board_run_t r = run_board([]() {
        k_sleep(K_TIMEOUT_ABS_TICKS(1000));
        printk("now %lld\n", (long long)k_uptime_ticks());
        k_timepoint_t forever = sys_timepoint_calc(K_FOREVER);
        k_timepoint_t none = sys_timepoint_calc(K_NO_WAIT);
        k_timepoint_t abs = sys_timepoint_calc(K_TIMEOUT_ABS_TICKS(1500));
        // An absolute time before start-up is clamped to tick 0, which counts as expired. 1500 is
        // still 500 ticks ahead of the current 1000.
        k_timepoint_t past = sys_timepoint_calc(K_TIMEOUT_ABS_TICKS(-5));
        printk("forever max %d, none %llu, abs %llu, past %llu\n", forever.tick == UINT64_MAX,
               (unsigned long long)none.tick, (unsigned long long)abs.tick, (unsigned long long)past.tick);
        printk("expired %d %d\n", sys_timepoint_expired(past), sys_timepoint_expired(abs));
        // The deadline, tick 10, has long passed, so the sleep returns 0 at once and the clock
        // stays at 1000.
        printk("slept %d\n", k_sleep(K_TIMEOUT_ABS_TICKS(10)));
        printk("after past sleep %lld\n", (long long)k_uptime_ticks());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "now 1000\nforever max 1, none 0, abs 1500, past 0\nexpired 1 0\nslept 0\nafter past sleep 1000\n");
}

// The volatile array makes each nested call take at least 256 bytes, so a 2048-byte stack is used
// up within eight levels, long before n counts down from 1 << 20.
int recurse(int n) {
    volatile char pad[256];
    pad[0] = (char)n;
    return n == 0 ? pad[0] : recurse(n - 1) + pad[0];
}

TEST(Kernel, StackOverflowIsReportedWithTheThreadName) {
    board_run_t r = run_board([]() {
        // Created with K_FOREVER, the thread stays unstarted until k_thread_start, so its name is
        // in place before the overflow that has to report it.
        k_thread_create(&g_b, g_stack_b, 2048, [](void *, void *, void *) {
            printk("%d\n", recurse(1 << 20));
        }, nullptr, nullptr, nullptr, 5, 0, K_FOREVER);
        k_thread_name_set(&g_b, "deep");
        k_thread_start(&g_b);
        k_thread_join(&g_b, K_FOREVER);
        return 0;
    });
    EXPECT_EQ(r.exit_code, SIM_EXIT_FATAL);
    EXPECT_NE(r.klog.find("stack overflow in thread deep"), std::string::npos) << r.klog;
}

TEST(Kernel, EveryThreadWaitingForeverIsAHang) {
    board_run_t r = run_board([]() {
        k_sem_init(&g_sem, 0, 1);
        // Nothing gives this semaphore and no timer is pending, so no thread can ever run again.
        // The simulator ends the board with SIM_EXIT_HANG instead of waiting.
        k_sem_take(&g_sem, K_FOREVER);
        return 0;
    });
    EXPECT_EQ(r.exit_code, SIM_EXIT_HANG);
}

}  // namespace
