// Non-local return, jump callbacks, the Python stack and stack checks.
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

// Checks what a raise leaves behind: jump callbacks run for the regions it leaves, the Python
// stack returns to its old mark, and running out of either stack becomes a catchable exception.
// nlr_push returns 0 when a region is entered and nonzero when a jump lands there, so the else
// branch of the inner region holds the after-jump checks. The callback test reads its order from
// one shared log, which has to be set before a callback runs.
class Nlr : public VmTest {};

static std::vector<std::string> *callback_log;

// log_callback casts its context back to this type, so node has to stay the first member.
struct logged_node_t {
    nlr_jump_callback_node_t node;
    const char *name;
};

static void log_callback(void *ctx) {
    callback_log->push_back(static_cast<logged_node_t *>(ctx)->name);
}

VX_NOINLINE static void inner_region_raises(logged_node_t *outer_node) {
    logged_node_t a = {{}, "a"};
    logged_node_t b = {{}, "b"};
    // a goes on before b, so the jump logs b, then a. Both nodes live in this frame, which the
    // raise abandons without a return.
    nlr_push_jump_callback(&a.node, log_callback);
    nlr_push_jump_callback(&b.node, log_callback);
    vx_raise_ValueError(nullptr);
}

// The inner region lives in a deeper frame than the outer region's node, as
// in real use: a node belongs to the regions whose buffers lie above it.
VX_NOINLINE static void run_inner_region(std::vector<std::string> &log) {
    nlr_buf_t inner_buf;
    if (nlr_push(&inner_buf) == 0) {
        inner_region_raises(nullptr);
        nlr_pop();
    } else {
        EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
        EXPECT_EQ(vx_obj_get_type(VX_OBJ_FROM_PTR(inner_buf.ret_val)), &vx_type_ValueError);
    }
}

TEST_F(Nlr, JumpRunsCallbacksOfLeftRegionsNewestFirst) {
    std::vector<std::string> log;
    callback_log = &log;
    logged_node_t outer = {{}, "outer"};
    nlr_buf_t outer_buf;
    if (nlr_push(&outer_buf) == 0) {
        // Registered inside the outer region, outside the inner one.
        nlr_push_jump_callback(&outer.node, log_callback);
        run_inner_region(log);
        // The outer callback is still registered; popping it runs it.
        nlr_pop_jump_callback(true);
        EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "outer"}));
        nlr_pop();
    } else {
        FAIL() << "the outer region should not be left";
    }
    EXPECT_EQ(VX_STATE_THREAD(nlr_jump_callback_top), nullptr);
}

TEST_F(Nlr, JumpRestoresThePythonStack) {
    void *before = VX_STATE_THREAD(pystack_cur);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_pystack_alloc(100);
        vx_pystack_alloc(3);
        // 100 bytes round up to 104 and 3 to 8. Neither is freed, so the jump alone has to bring
        // pystack_cur back.
        EXPECT_EQ(vx_pystack_usage(), 104u + 8u);
        vx_raise_ValueError(nullptr);
    }
    EXPECT_EQ(VX_STATE_THREAD(pystack_cur), before);
}

TEST_F(Nlr, PythonStackRoundsToEightAndReportsExhaustion) {
    for (size_t n = 1; n <= 8; n++) {
        void *p = vx_pystack_alloc(n);
        EXPECT_EQ(vx_pystack_usage(), 8u);
        vx_pystack_free(p);
    }
    vx_obj_t exc = catch_raise([] {
        for (;;) {
            vx_pystack_alloc(64);
        }
    });
    EXPECT_EQ(exception_text(exc), "RuntimeError: pystack exhausted");
    vx_pystack_free_all();
    EXPECT_EQ(vx_pystack_usage(), 0u);
}

VX_NOINLINE static int recurse(int n) {
    vx_cstack_check();
    // The volatile pad and the addition after the call keep the compiler from turning the
    // recursion into a loop, so a level uses at least 64 bytes.
    volatile char pad[64];
    pad[0] = (char)n;
    return n > 1000000000 ? 0 : recurse(n + 1) + pad[0];
}

TEST_F(Nlr, UnboundedRecursionRaisesAndTheMachineKeepsWorking) {
    vx_stack_set_limit(64 * 1024);
    for (int round = 0; round < 3; round++) {
        vx_obj_t exc = catch_raise([] { recurse(0); });
        EXPECT_EQ(exception_text(exc), "RuntimeError: maximum recursion depth exceeded");
    }
    EXPECT_EQ(VX_STATE_THREAD(nlr_top), nullptr);
}
