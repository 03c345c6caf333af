// The port's tick arithmetic, wake-up requests and idle, on the virtual clock.
#include <gtest/gtest.h>

#include <zephyr/kernel.h>

#include "board_fixture.h"
#include "sim/board.h"
#include <zephyr/random/random.h>
#include "supervisor/port.h"

namespace {

// Sleeps until an absolute kernel tick, then reports the port's view.
void report_ticks_at(int64_t os_tick) {
    k_sleep(K_TIMEOUT_ABS_TICKS(os_tick));
    uint8_t sub = 99;
    uint64_t ticks = port_get_raw_ticks(&sub);
    printk("%lld:%llu/%u\n", (long long)os_tick, (unsigned long long)ticks, sub);
}

TEST(PortTime, RawTicksAndSubticksFromKernelUptime) {
    board_run_t r = run_board([]() {
        for (int64_t t : {1, 3, 4, 5000, 10000, 10001, 123457}) {
            report_ticks_at(t);
        }
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    // (uptime * 32768) / 10000 sub-ticks: 1 -> 3, 3 -> 9, 4 -> 13 = 0/13,
    // 5000 -> 512 ticks, 10000 -> 1024 ticks exactly, 123457 -> 404543.
    EXPECT_EQ(r.klog,
              "1:0/3\n3:0/9\n4:0/13\n5000:512/0\n10000:1024/0\n10001:1024/3\n123457:12641/31\n");
}

// Idle once, and report how many kernel ticks it took.
int64_t timed_idle() {
    int64_t t0 = k_uptime_ticks();
    port_idle_until_interrupt();
    return k_uptime_ticks() - t0;
}

TEST(PortTime, WakeUpRequestsKeepTheEarliest) {
    board_run_t r = run_board([]() {
        port_init();
        // At power-on the idle does not wait, and a request before it is lost.
        port_interrupt_after_ticks(50);
        printk("first idle %lld\n", (long long)timed_idle());
        port_interrupt_after_ticks(100);
        port_interrupt_after_ticks(10);
        printk("100 then 10: %lld\n", (long long)timed_idle());
        port_interrupt_after_ticks(10);
        port_interrupt_after_ticks(100);
        printk("10 then 100: %lld\n", (long long)timed_idle());
        port_interrupt_after_ticks(1024);
        printk("1024 after an idle: %lld\n", (long long)timed_idle());
        port_interrupt_after_ticks(0);
        printk("0: %lld\n", (long long)timed_idle());
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    // 10 supervisor ticks are (10 * 10000) >> 10 = 97 kernel ticks; 1024 are 10000.
    EXPECT_EQ(r.klog, "first idle 0\n100 then 10: 97\n10 then 100: 97\n1024 after an idle: 10000\n0: 0\n");
}

k_timer g_wake_timer;

TEST(PortTime, IdleWokenByATimerInterruptAndSameTraceEveryRun) {
    auto body = []() {
        port_init();
        timed_idle();  // the no-wait first idle
        k_timer_init(&g_wake_timer, [](k_timer *) {
            printk("timer: in isr %d\n", k_is_in_isr());
            port_wake_main_task();
        }, nullptr);
        k_timer_start(&g_wake_timer, K_MSEC(5), K_NO_WAIT);
        port_interrupt_after_ticks(10 * 1024);
        printk("woke after %lld\n", (long long)timed_idle());
        // The 1 ms supervisor tick wakes it through a queued background callback.
        port_enable_tick();
        port_interrupt_after_ticks(10 * 1024);
        printk("tick woke after %lld\n", (long long)timed_idle());
        port_disable_tick();
        return 0;
    };
    board_run_t a = run_board(body, 0, true);
    ASSERT_EQ(a.exit_code, 0) << a.klog;
    // 5 ms from between two ticks is 51 kernel ticks; the first 1 ms tick 11.
    EXPECT_EQ(a.klog, "timer: in isr 1\nwoke after 51\ntick woke after 11\n");
    board_run_t b = run_board(body, 0, true);
    EXPECT_FALSE(a.trace.empty());
    EXPECT_EQ(a.trace, b.trace);
    // A seed changes where interrupts land, and the same seed repeats.
    board_run_t c = run_board(body, 77, true);
    board_run_t d = run_board(body, 77, true);
    EXPECT_EQ(c.trace, d.trace);
    EXPECT_NE(c.trace, a.trace);
}

// The race the idle wait must survive: a wake-up posted by an interrupt
// after the caller's last check but before the wait. A timer interrupt sets
// the flag at a seeded moment while the main loop checks it and idles.
volatile bool g_flag;
k_event g_racy_event;
k_timer g_race_timer;
bool g_use_port;

int race_body() {
    port_init();
    k_event_init(&g_racy_event);
    port_idle_until_interrupt();
    k_timer_init(&g_race_timer, [](k_timer *) {
        g_flag = true;
        if (g_use_port) {
            port_wake_main_task();
        } else {
            k_event_set(&g_racy_event, 1);
        }
    }, nullptr);
    int lost = 0;
    for (int round = 0; round < 200; round++) {
        g_flag = false;
        int64_t t0 = k_uptime_ticks();
        k_timer_start(&g_race_timer, K_TICKS(1), K_NO_WAIT);
        // Busy work (preemption points) that ends near the interrupt, a
        // seeded few microseconds before it.
        uint32_t due_ns = (uint32_t)((t0 + 2) * 100000);
        uint32_t stop = due_ns - sys_rand32_get() % 3000;
        while ((int32_t)(k_cycle_get_32() - stop) < 0) {
        }
        while (!g_flag) {
            if (g_use_port) {
                port_interrupt_after_ticks(1024);
                port_idle_until_interrupt();
            } else {
                // The wait as first written: reset clears a wake-up just posted.
                k_event_wait(&g_racy_event, 0xffffffffu, true, K_MSEC(1000));
            }
        }
        if (k_uptime_ticks() - t0 > 5000) {
            lost++;
        }
    }
    printk("lost %d\n", lost);
    return 0;
}

TEST(PortTime, IdleDoesNotLoseAWakeUpPostedJustBeforeIt) {
    int racy_lost = 0;
    for (uint64_t seed = 1; seed <= 4; seed++) {
        g_use_port = false;
        board_run_t racy = run_board(race_body, seed);
        ASSERT_EQ(racy.exit_code, 0) << racy.klog;
        racy_lost += atoi(racy.klog.c_str() + 5);
        g_use_port = true;
        board_run_t port = run_board(race_body, seed);
        ASSERT_EQ(port.exit_code, 0) << port.klog;
        EXPECT_EQ(port.klog, "lost 0\n") << "seed " << seed;
    }
    // The seeded preemptions do make the race happen for the reset-wait.
    EXPECT_GT(racy_lost, 0);
}

}  // namespace
