// select's waits on the simulated board, in virtual time: a poll sleeps
// until a stream becomes ready (a timer interrupt makes it so), a timeout
// ends an empty wait on time, a keyboard interrupt ends a wait for ever, and
// asyncio's stream reader waits through the same poll.
#include <gtest/gtest.h>

#include <zephyr/kernel.h>

#include "board_fixture.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/moderrno.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "supervisor/port.h"

namespace {

// A stream that becomes readable when the timer fires; reading it takes
// the byte that arrived.
volatile bool g_ready;
volatile bool g_interrupt;
k_timer g_timer;

vx_uint_t test_read(vx_obj_t, void *buf, vx_uint_t size, int *errcode) {
    if (!g_ready) {
        *errcode = VX_EAGAIN;
        return VX_STREAM_ERROR;
    }
    g_ready = false;
    static_cast<byte *>(buf)[0] = '\n';
    return 1;
}

vx_uint_t test_ioctl(vx_obj_t, vx_uint_t request, uintptr_t arg, int *errcode) {
    if (request == VX_STREAM_POLL) {
        return g_ready ? (arg & VX_STREAM_POLL_RD) : 0;
    }
    *errcode = VX_EINVAL;
    return VX_STREAM_ERROR;
}

const vx_stream_p_t test_stream_p = {VX_STREAM_PROTOCOL_ID, test_read, nullptr, test_ioctl, 0, 0, 0, 0};

const vx_rom_map_elem_t test_stream_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_read), VX_ROM_PTR(&vx_stream_read_obj)},
    {VX_ROM_QSTR(VX_QSTR_readline), VX_ROM_PTR(&vx_stream_unbuffered_readline_obj)},
};
VX_DEFINE_CONST_DICT(test_stream_locals, test_stream_locals_table);

}  // namespace

// Type records are defined through an alias, which needs a name outside
// the anonymous namespace.
VX_DEFINE_CONST_OBJ_TYPE(select_wait_test_stream_type, VX_QSTR_poll, 0,
    vx_slot_protocol(&test_stream_p),
    vx_slot_locals_dict(&test_stream_locals));

namespace {

vx_obj_base_t g_stream = {&select_wait_test_stream_type};

void timer_fired(k_timer *) {
    if (g_interrupt) {
        vx_sched_keyboard_interrupt();
    } else {
        g_ready = true;
    }
    port_wake_main_task();
}

alignas(16) char g_heap[96 * 1024];
alignas(8) char g_pystack[4096];

// log(text): a line into the kernel log.
vx_obj_t log_fn(vx_obj_t text) {
    printk("%s\n", vx_obj_str_get_str(text));
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_1(log_obj, log_fn);

// arm(ms, interrupt): the stream becomes ready (or, with interrupt, a
// keyboard interrupt is scheduled) ms milliseconds from now.
vx_obj_t arm_fn(vx_obj_t ms, vx_obj_t interrupt) {
    g_interrupt = vx_obj_is_true(interrupt);
    k_timer_start(&g_timer, K_MSEC(vx_obj_get_int(ms)), K_NO_WAIT);
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_2(arm_obj, arm_fn);

// Runs a program with the stream as `s` and the functions above, on a
// fresh virtual machine.
int run_python(const char *source) {
    char top;
    port_init();
    k_timer_init(&g_timer, timer_fired, nullptr);
    vx_stack_set_top(&top);
    vx_stack_set_limit(24 * 1024);
    vx_pystack_init(g_pystack, g_pystack + sizeof(g_pystack));
    gc_init(g_heap, g_heap + sizeof(g_heap));
    vx_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t globals = vx_obj_new_dict(4);
        vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(VX_QSTR___name__), VX_OBJ_NEW_QSTR(VX_QSTR___main__));
        vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(qstr_from_str("s")), VX_OBJ_FROM_PTR(&g_stream));
        vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(qstr_from_str("log")), VX_OBJ_FROM_PTR(&log_obj));
        vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(qstr_from_str("arm")), VX_OBJ_FROM_PTR(&arm_obj));
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, source, strlen(source), 0);
        vx_obj_dict_t *g = VX_OBJ_TO_PTR<vx_obj_dict_t>(globals);
        vx_parse_compile_execute(lex, VX_PARSE_FILE_INPUT, g, g);
        nlr_pop();
    } else {
        printk("uncaught %s\n", vx_obj_get_type_str(VX_OBJ_FROM_PTR(nlr.ret_val)));
    }
    gc_deinit();
    return 0;
}

}  // namespace

// Times are milliseconds of virtual time, which the wait's sleeps advance:
// a poll that spun instead of sleeping would still end on time, but the
// stream's readiness arrives only through the timer's interrupt.
TEST(SelectWait, PollSleepsUntilReadyOrTimeoutOrInterrupt) {
    board_run_t r = run_board([]() {
        return run_python(R"(
import select, _asyncio
def since(t):
    # Milliseconds to the nearest 10: ticks are 1/1024 s.
    return (((_asyncio.ticks() - t) & 0x1FFFFFFF) + 5) // 10 * 10
p = select.poll()
p.register(s, select.POLLIN)
arm(250, False)
t = _asyncio.ticks()
r = p.poll(1000)
log("ready %s after %d" % (r == [(s, 1)], since(t)))
s.read(1)
t = _asyncio.ticks()
log("timeout %s after %d" % (p.poll(300), since(t)))
log("at once %s" % p.poll(0))
arm(120, False)
t = _asyncio.ticks()
log("for ever %d after %d" % (len(p.poll()), since(t)))
s.read(1)
arm(80, True)
t = _asyncio.ticks()
try:
    p.poll()
except KeyboardInterrupt:
    log("interrupted after %d" % since(t))
arm(40, False)
t = _asyncio.ticks()
log("select %s after %d" % (select.select([s], [], [], 1.0)[0] == [s], since(t)))
)");
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog,
              "ready True after 250\n"
              "timeout [] after 300\n"
              "at once []\n"
              "for ever 1 after 120\n"
              "interrupted after 80\n"
              "select True after 40\n");
}

// A task reading a stream waits in asyncio's I/O queue while other tasks
// run, and is woken by the stream becoming ready.
TEST(SelectWait, AsyncioStreamReaderWaitsThroughPoll) {
    board_run_t r = run_board([]() {
        return run_python(R"(
import asyncio
t0 = asyncio.ticks()
def at():
    return (asyncio.ticks_diff(asyncio.ticks(), t0) + 5) // 10 * 10
async def reader():
    line = await asyncio.StreamReader(s).readline()
    log("line %r at %d" % (line, at()))
async def ticker():
    for i in range(3):
        log("tick %d at %d" % (i, at()))
        await asyncio.sleep_ms(100)
async def main():
    arm(150, False)
    await asyncio.gather(reader(), ticker())
asyncio.run(main())
)");
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_EQ(r.klog, "tick 0 at 0\ntick 1 at 100\nline b'\\n' at 150\ntick 2 at 200\n");
}
