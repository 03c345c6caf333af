// The supervisor's background-callback queue, its reference-counted tick,
// interruptible delays and auto-reload's quiet period, on a simulated board
// in virtual time.
#include <gtest/gtest.h>

#include <zephyr/kernel.h>

#include "board_fixture.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxhal.h"
#include "py/vxstate.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/tick.h"

namespace {

alignas(16) char g_heap[32 * 1024];
alignas(8) char g_pystack[2048];

void start_vm() {
    static char top;
    port_init();
    vx_stack_set_top(&top);
    vx_stack_set_limit(16 * 1024);
    vx_pystack_init(g_pystack, g_pystack + sizeof(g_pystack));
    gc_init(g_heap, g_heap + sizeof(g_heap));
    vx_init();
}

void log_name(void *data) {
    printk("%s ", static_cast<const char *>(data));
}

background_callback_t g_a, g_b, g_c, g_self;
int g_self_runs;

TEST(BackgroundCallback, OrderOnceEachAndWorkQueuedWhileRunningWaits) {
    board_run_t r = run_board([]() {
        start_vm();
        background_callback_add(&g_a, log_name, (void *)"a");
        background_callback_add(&g_b, log_name, (void *)"b");
        background_callback_add(&g_a, log_name, (void *)"a");  // queued already: stays first
        background_callback_add(&g_c, log_name, (void *)"c");
        background_callback_run_all();
        printk("| pending %d\n", background_callback_pending());
        // A callback that queues itself runs again at the next call, not now;
        // one that runs the queue itself (a wait) runs nothing.
        background_callback_add(&g_self, [](void *) {
            g_self_runs++;
            background_callback_add(&g_a, log_name, (void *)"a");
            background_callback_run_all();
            if (g_self_runs < 3) {
                background_callback_add_core(&g_self);
            }
        }, nullptr);
        for (int i = 0; i < 4; i++) {
            background_callback_run_all();
            printk("| runs %d\n", g_self_runs);
        }
        // Prevented: nothing runs until allowed.
        background_callback_prevent();
        background_callback_add(&g_b, log_name, (void *)"b");
        background_callback_run_all();
        printk("| prevented\n");
        background_callback_allow();
        background_callback_run_all();
        printk("| allowed\n");
        gc_deinit();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "a b c | pending 0\n| runs 1\na | runs 2\na | runs 3\na | runs 3\n| prevented\nb | allowed\n");
}

TEST(BackgroundCallback, ResetDropsHeapRecordsAndLeavesThemQueueableAgain) {
    board_run_t r = run_board([]() {
        start_vm();
        // Records in the heap (as a Python object's field would be) and
        // records whose data is in the heap go; the others stay, in order.
        background_callback_t *heap_rec = static_cast<background_callback_t *>(gc_alloc(sizeof(background_callback_t), 0));
        *heap_rec = {};
        char *heap_name = static_cast<char *>(gc_alloc(8, 0));
        strcpy(heap_name, "hd");
        background_callback_add(heap_rec, log_name, (void *)"h");
        background_callback_add(&g_a, log_name, (void *)"a");
        background_callback_add(&g_b, log_name, heap_name);
        background_callback_add(&g_c, log_name, (void *)"c");
        background_callback_reset();
        printk("links %d %d %d %d\n", heap_rec->next != nullptr, heap_rec->prev != nullptr, g_b.next != nullptr,
               g_b.prev != nullptr);
        background_callback_run_all();
        printk("|\n");
        // Dropped records can be queued again, and run.
        background_callback_add(heap_rec, log_name, (void *)"h");
        background_callback_add(&g_b, log_name, (void *)"b");
        background_callback_add(&g_a, log_name, (void *)"a");
        background_callback_run_all();
        printk("|\n");
        // A reset also ends a prevention left over from the pass.
        background_callback_prevent();
        background_callback_reset();
        background_callback_add(&g_c, log_name, (void *)"c");
        background_callback_run_all();
        printk("|\n");
        gc_deinit();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "links 0 0 0 0\na c |\nh b a |\nc |\n");
}

// Whether the periodic tick queued its work within the next few milliseconds.
bool tick_running() {
    background_callback_run_all();
    k_msleep(5);
    bool queued = background_callback_pending();
    background_callback_run_all();
    return queued;
}

TEST(SupervisorTick, EnabledWhileAnyUserHoldsIt) {
    board_run_t r = run_board([]() {
        start_vm();
        printk("off %d\n", tick_running());
        supervisor_enable_tick();
        supervisor_enable_tick();
        printk("two %d\n", tick_running());
        supervisor_disable_tick();
        printk("one %d\n", tick_running());
        supervisor_disable_tick();
        printk("none %d\n", tick_running());
        // One disable too many is not a debt the next enable pays.
        supervisor_disable_tick();
        supervisor_enable_tick();
        printk("again %d\n", tick_running());
        supervisor_disable_tick();
        gc_deinit();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "off 0\ntwo 1\none 1\nnone 0\nagain 1\n");
}

k_timer g_timer;

TEST(SupervisorDelay, SleepsItsTimeRunsBackgroundWorkAndEndsAtAnInterrupt) {
    board_run_t r = run_board([]() {
        start_vm();
        k_timer_init(&g_timer, [](k_timer *) { background_callback_add(&g_a, log_name, (void *)"work"); }, nullptr);
        for (unsigned ms : {0u, 1u, 7u, 250u}) {
            int64_t t0 = k_uptime_get();
            vx_hal_delay_ms(ms);
            printk("%u: %lld\n", ms, (long long)(k_uptime_get() - t0));
        }
        // Work queued by an interrupt runs during the delay.
        k_timer_start(&g_timer, K_MSEC(40), K_NO_WAIT);
        vx_hal_delay_ms(100);
        printk("\n");
        // A keyboard interrupt ends it early, and the exception stays pending.
        k_timer_init(&g_timer, [](k_timer *) {
            vx_sched_keyboard_interrupt();
            port_wake_main_task();
        }, nullptr);
        k_timer_start(&g_timer, K_MSEC(30), K_NO_WAIT);
        int64_t t0 = k_uptime_get();
        vx_hal_delay_ms(1000);
        printk("interrupted after %lld, pending %d\n", (long long)(k_uptime_get() - t0),
               VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL);
        gc_deinit();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "0: 0\n1: 1\n7: 7\n250: 250\nwork \ninterrupted after 30, pending 1\n");
}

// Sleeps until the supervisor's millisecond clock reads t.
void sleep_until_ms(uint32_t t) {
    while ((int32_t)(supervisor_ticks_ms32() - t) < 0) {
        k_usleep(100);
    }
}

TEST(AutoReload, QuietPeriodRestartsAtEveryTriggerAndSuspensionHoldsItBack) {
    board_run_t r = run_board([]() {
        start_vm();
        // Disabled: nothing happens.
        autoreload_trigger();
        printk("disabled %d\n", autoreload_pending());
        autoreload_enable();
        // The first trigger (here at clock 0) stops the program at once;
        // later ones only push the reload back.
        autoreload_trigger();
        printk("first at %u: reason %d, exception %d, in %d\n", supervisor_ticks_ms32(),
               supervisor_get_run_reason(), VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL,
               autoreload_ready_in_ms());
        VX_STATE_THREAD(vx_pending_exception) = VX_OBJ_NULL;
        sleep_until_ms(500);
        autoreload_trigger();
        printk("second: exception %d, in %d\n", VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL,
               autoreload_ready_in_ms());
        sleep_until_ms(1250);
        printk("750 ms after: ready %d, in %d\n", autoreload_ready(), autoreload_ready_in_ms());
        sleep_until_ms(1251);
        printk("751 ms after: ready %d, in %d\n", autoreload_ready(), autoreload_ready_in_ms());
        // Suspended (the prompt): held back, and new writes are ignored.
        autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
        printk("suspended: ready %d, in %d\n", autoreload_ready(), autoreload_ready_in_ms());
        autoreload_reset();
        autoreload_trigger();
        printk("trigger while suspended: pending %d\n", autoreload_pending());
        autoreload_resume(AUTORELOAD_SUSPEND_REPL);
        autoreload_trigger();
        autoreload_suspend(AUTORELOAD_SUSPEND_USB | AUTORELOAD_SUSPEND_REPL);
        k_msleep(1000);
        autoreload_resume(AUTORELOAD_SUSPEND_REPL);
        printk("one reason left: ready %d\n", autoreload_ready());
        autoreload_resume(AUTORELOAD_SUSPEND_USB);
        printk("resumed: ready %d\n", autoreload_ready());
        autoreload_reset();
        printk("reset: pending %d, in %d\n", autoreload_pending(), autoreload_ready_in_ms());
        gc_deinit();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "disabled 0\n"
              "first at 0: reason 1, exception 1, in 751\n"
              "second: exception 0, in 751\n"
              "750 ms after: ready 0, in 1\n"
              "751 ms after: ready 1, in 0\n"
              "suspended: ready 0, in -1\n"
              "trigger while suspended: pending 0\n"
              "one reason left: ready 0\n"
              "resumed: ready 1\n"
              "reset: pending 0, in -1\n");
}

}  // namespace
