// The interpreter loop, run on hand-emitted bytecode: operators, jumps and
// loops, exception handlers, finally and with blocks, calls, argument
// binding, closures, tracebacks, pending interrupts and the code state that
// generators resume.
#include <csignal>

#include <gtest/gtest.h>

#include "py/objclosure.h"
#include "py/objexcept.h"
#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/vxhal.h"
#include "tests/host/host_port.h"
#include "tests/unit/bc_test_util.h"


namespace {

std::string repr(vx_obj_t o);

// The text of an exception, also when there is none.
std::string text(vx_obj_t exc) {
    return exc != VX_OBJ_NULL ? exception_text(exc) : "(no exception)";
}

std::string repr(vx_obj_t o) {
    vstr_t vstr;
    vx_print_t print;
    vstr_init_print(&vstr, 16, &print);
    vx_obj_print_helper(&print, o, PRINT_REPR);
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}

void set_global(const char *name, vx_obj_t value) {
    vx_obj_dict_store(VX_OBJ_FROM_PTR(VX_STATE_THREAD(dict_globals)), VX_OBJ_NEW_QSTR(qstr_from_str(name)), value);
}

vx_obj_t get_global(const char *name) {
    vx_map_elem_t *elem =
        vx_map_lookup(&VX_STATE_THREAD(dict_globals)->map, VX_OBJ_NEW_QSTR(qstr_from_str(name)), VX_MAP_LOOKUP);
    return elem == nullptr ? VX_OBJ_NULL : elem->value;
}

vx_obj_t kw(const char *name) {
    return VX_OBJ_NEW_QSTR(qstr_from_str(name));
}

vx_obj_t I(vx_int_t v) {
    return VX_OBJ_NEW_SMALL_INT(v);
}

// ---- Native helpers -------------------------------------------------------------------

vx_obj_t raise_value_error() {
    vx_raise_msg_str(&vx_type_ValueError, "invalid syntax");
}
VX_DEFINE_CONST_FUN_OBJ_0(raise_value_error_obj, raise_value_error);

int calls_until_interrupt = 0;
vx_obj_t count_down() {
    if (--calls_until_interrupt == 0) {
        vx_sched_keyboard_interrupt();
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_0(count_down_obj, count_down);

// A context manager recording how __exit__ was called.
struct ctx_t {
    vx_obj_base_t base;
    bool swallow;
};
int ctx_enters, ctx_exits;
std::string ctx_exit_args;
vx_obj_t ctx_enter(vx_obj_t self) {
    ctx_enters++;
    return I(42);
}
VX_DEFINE_CONST_FUN_OBJ_1(ctx_enter_obj, ctx_enter);
vx_obj_t ctx_exit(size_t n, const vx_obj_t *args) {
    ctx_exits++;
    ctx_exit_args.clear();
    for (size_t i = 1; i < n; i++) {
        ctx_exit_args += (i > 1 ? "," : "") + std::string(vx_obj_get_type_str(args[i]));
    }
    return vx_obj_new_bool(VX_OBJ_TO_PTR<ctx_t>(args[0])->swallow);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ctx_exit_obj, 4, 4, ctx_exit);
const vx_rom_map_elem_t ctx_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&ctx_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&ctx_exit_obj)},
};
VX_DEFINE_CONST_DICT(ctx_locals_dict, ctx_locals_table);
} // namespace
VX_DEFINE_CONST_OBJ_TYPE(test_vm_ctx_type, VX_QSTR_object, 0, vx_slot_locals_dict(&ctx_locals_dict));
namespace {

vx_obj_t new_ctx(bool swallow) {
    ctx_t *o = vx_obj_malloc(ctx_t, &test_vm_ctx_type);
    o->swallow = swallow;
    return VX_OBJ_FROM_PTR(o);
}

// An iterator that yields 0..limit-1 and then raises StopIteration itself
// instead of reporting the end.
struct counter_t {
    vx_obj_base_t base;
    vx_int_t cur, limit;
};
vx_obj_t counter_next(vx_obj_t self_in) {
    counter_t *self = VX_OBJ_TO_PTR<counter_t>(self_in);
    if (self->cur == self->limit) {
        vx_raise_StopIteration(VX_OBJ_NULL);
    }
    return I(self->cur++);
}
} // namespace
VX_DEFINE_CONST_OBJ_TYPE(test_vm_counter_type, VX_QSTR_iterator, TYPE_FLAG_ITER_IS_ITERNEXT, vx_slot_iter(counter_next));
namespace {

vx_obj_t new_counter(vx_int_t limit) {
    counter_t *o = vx_obj_malloc(counter_t, &test_vm_counter_type);
    o->cur = 0;
    o->limit = limit;
    return VX_OBJ_FROM_PTR(o);
}

// The handler of `except <global name>:`, laid out as the compiler lays it
// out: handler entry at label h, `handler` runs with the exception popped,
// no match re-raises.
template <typename B, typename H>
void try_except(Em m, size_t labels, const char *exc_name, B body, H handler) {
    size_t h = labels, done = labels + 1, no_match = labels + 2;
    m.setup_except(h);
    body();
    m.pop_except_jump(done);
    m.lab(h);
    vx_emit_bc_start_except_handler(m.e);
    m.dup();
    m.glob(exc_name);
    m.op(VX_BINARY_OP_EXCEPTION_MATCH);
    m.jf(no_match);
    m.pop();
    handler();
    m.pop_except_jump(done);
    m.lab(no_match);
    vx_emit_bc_adjust_stack_size(m.e, 1);
    m.end_finally();
    vx_emit_bc_end_except_handler(m.e);
    m.lab(done);
}

// try: body finally: fin
template <typename B, typename F>
void try_finally(Em m, size_t label, B body, F fin) {
    m.setup_finally(label);
    body();
    m.none();
    m.lab(label);
    vx_emit_bc_adjust_stack_size(m.e, 1); // a return or jump passing through
    fin();
    vx_emit_bc_adjust_stack_size(m.e, -1);
    m.end_finally();
}

class Vm : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        set_global("ValueError", VX_OBJ_FROM_PTR(&vx_type_ValueError));
        set_global("TypeError", VX_OBJ_FROM_PTR(&vx_type_TypeError));
        set_global("KeyboardInterrupt", VX_OBJ_FROM_PTR(&vx_type_KeyboardInterrupt));
        set_global("raise_value_error", VX_OBJ_FROM_PTR(&raise_value_error_obj));
        ctx_enters = ctx_exits = 0;
        ctx_exit_args.clear();
    }
    void TearDown() override {
        host_preempt_hook = nullptr;
        vx_hal_preempt_budget = 1 << 30;
        VmTest::TearDown();
    }

    // Builds a function of the given scope and calls it.
    template <typename F>
    vx_obj_t run(Scope &s, F body, std::vector<vx_obj_t> args, vx_obj_t *ret, size_t n_kw = 0) {
        Asm a;
        vx_raw_code_t *rc = a.build(s, [&](emit_t *e) { body(Em{e}); });
        return call_fun(a.function(rc), args, ret, n_kw);
    }
};

// ---- Operators and control flow ------------------------------------------------------------

TEST_F(Vm, SmallIntegerOperators) {
    struct Case {
        vx_binary_op_t op;
        vx_int_t a, b;
        vx_obj_t expect;
    };
    const Case cases[] = {
        {VX_BINARY_OP_ADD, 5, 7, I(12)}, {VX_BINARY_OP_ADD, -5, 3, I(-2)},
        {VX_BINARY_OP_INPLACE_ADD, VX_SMALL_INT_MAX - 1, 1, I(VX_SMALL_INT_MAX)},
        {VX_BINARY_OP_SUBTRACT, 5, 7, I(-2)}, {VX_BINARY_OP_SUBTRACT, VX_SMALL_INT_MIN + 1, 1, I(VX_SMALL_INT_MIN)},
        {VX_BINARY_OP_MULTIPLY, -6, 7, I(-42)}, {VX_BINARY_OP_MULTIPLY, 0x4000, 0xffff, I(0x4000 * 0xffff)},
        {VX_BINARY_OP_FLOOR_DIVIDE, 7, 2, I(3)}, {VX_BINARY_OP_FLOOR_DIVIDE, 7, -2, I(-4)},
        {VX_BINARY_OP_FLOOR_DIVIDE, -7, 2, I(-4)}, {VX_BINARY_OP_FLOOR_DIVIDE, -8, 2, I(-4)},
        {VX_BINARY_OP_MODULO, 7, -2, I(-1)}, {VX_BINARY_OP_MODULO, -7, 2, I(1)}, {VX_BINARY_OP_MODULO, 6, 3, I(0)},
        {VX_BINARY_OP_AND, 12, 10, I(8)}, {VX_BINARY_OP_OR, 12, 10, I(14)}, {VX_BINARY_OP_XOR, 12, 10, I(6)},
        {VX_BINARY_OP_AND, -1, 5, I(5)}, {VX_BINARY_OP_XOR, -1, 5, I(-6)},
        {VX_BINARY_OP_LESS, 3, 4, vx_const_true}, {VX_BINARY_OP_LESS, -4, -5, vx_const_false},
        {VX_BINARY_OP_MORE, 4, 3, vx_const_true}, {VX_BINARY_OP_LESS_EQUAL, 4, 4, vx_const_true},
        {VX_BINARY_OP_MORE_EQUAL, 3, 4, vx_const_false}, {VX_BINARY_OP_EQUAL, 9, 9, vx_const_true},
        {VX_BINARY_OP_NOT_EQUAL, 9, 9, vx_const_false}, {VX_BINARY_OP_IS, 9, 9, vx_const_true},
        {VX_BINARY_OP_IS_NOT, 9, 8, vx_const_true},
    };
    for (const Case &c : cases) {
        Scope s("f", 2);
        s.param("a", 0).param("b", 1);
        vx_obj_t ret = VX_OBJ_NULL;
        vx_obj_t exc = run(s, [&](Em m) {
            m.ld(0);
            m.ld(1);
            m.op(c.op);
            m.ret();
        }, {I(c.a), I(c.b)}, &ret);
        ASSERT_EQ(exc, VX_OBJ_NULL) << text(exc);
        EXPECT_EQ(ret, c.expect) << (int)c.op << " " << c.a << " " << c.b;
    }
    // Unary operators and the division by zero of the general path.
    Scope s("f", 1);
    s.param("a", 0);
    vx_obj_t ret;
    ASSERT_EQ(run(s, [](Em m) {
        m.ld(0);
        m.unop(VX_UNARY_OP_NEGATIVE);
        m.ld(0);
        m.unop(VX_UNARY_OP_NOT);
        m.truth(false);
        m.unop(VX_UNARY_OP_NOT);
        m.tuple(3);
        m.ret();
    }, {I(5)}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(repr(ret), "(-5, False, True)");
}

// s = 0; i = 0; while i < n: s += i; i += 1; return s
TEST_F(Vm, WhileLoop) {
    Scope s("f", 3);
    s.param("n", 0);
    vx_obj_t ret;
    ASSERT_EQ(run(s, [](Em m) {
        m.num(0);
        m.st(1);
        m.num(0);
        m.st(2);
        m.jmp(1);
        m.lab(0);
        m.ld(1);
        m.ld(2);
        m.op(VX_BINARY_OP_INPLACE_ADD);
        m.st(1);
        m.ld(2);
        m.num(1);
        m.op(VX_BINARY_OP_INPLACE_ADD);
        m.st(2);
        m.lab(1);
        m.ld(2);
        m.ld(0);
        m.op(VX_BINARY_OP_LESS);
        m.jt(0);
        m.ld(1);
        m.ret();
    }, {I(1000)}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(ret, I(499500));
}

// for x in seq: if x == 3: break; t += x — over a tuple (iterator built in
// the stack slots) and over an iterator that raises StopIteration itself.
TEST_F(Vm, ForLoopsAndBreak) {
    vx_obj_t items[5] = {I(1), I(2), I(3), I(4), I(5)};
    vx_obj_t seqs[2] = {vx_obj_new_tuple(5, items), new_counter(3)};
    const vx_int_t expect[2] = {3, 3};
    for (int k = 0; k < 2; k++) {
        Scope s("f", 2);
        s.param("seq", 0);
        vx_obj_t ret;
        vx_obj_t exc = run(s, [](Em m) {
            m.num(0);
            m.st(1);
            m.ld(0);
            vx_emit_bc_get_iter(m.e, true);
            m.lab(0);
            vx_emit_bc_for_iter(m.e, 1);
            m.dup();
            m.num(3);
            m.op(VX_BINARY_OP_EQUAL);
            m.jf(3);
            m.pop();
            vx_emit_bc_unwind_jump(m.e, 2 | VX_EMIT_BREAK_FROM_FOR, 0);
            m.lab(3);
            vx_emit_bc_adjust_stack_size(m.e, 1); // the item, kept by the jump
            m.ld(1);
            m.op(VX_BINARY_OP_INPLACE_ADD);
            m.st(1);
            m.jmp(0);
            m.lab(1);
            vx_emit_bc_for_iter_end(m.e);
            m.lab(2);
            m.ld(1);
            m.ret();
        }, {seqs[k]}, &ret);
        ASSERT_EQ(exc, VX_OBJ_NULL) << text(exc);
        EXPECT_EQ(ret, I(expect[k]));
    }
}

// ---- Exceptions --------------------------------------------------------------------------------

TEST_F(Vm, TryExceptCatchesMatchingClass) {
    struct Case {
        const char *clause;
        const char *outcome;
    };
    const Case cases[] = {{"ValueError", "caught"}, {"TypeError", "ValueError: invalid syntax"}};
    for (const Case &c : cases) {
        Scope s("f");
        vx_obj_t ret = VX_OBJ_NULL;
        vx_obj_t exc = run(s, [&](Em m) {
            try_except(m, 10, c.clause, [&] {
                m.glob("raise_value_error");
                m.call(0);
                m.pop();
            }, [&] {
                m.str("caught");
                m.ret();
            });
            m.none();
            m.ret();
        }, {}, &ret);
        std::string got = exc == VX_OBJ_NULL ? std::string(vx_obj_str_get_str(ret)) : text(exc);
        EXPECT_EQ(got, c.outcome);
    }
}

// return inside try runs the finally and returns the first value; a return
// inside the finally replaces it; an exception passes through the finally.
TEST_F(Vm, FinallyBlocks) {
    Scope s1("f");
    vx_obj_t ret;
    ASSERT_EQ(run(s1, [](Em m) {
        try_finally(m, 0, [&] {
            m.num(1);
            m.ret();
        }, [&] {
            m.num(7);
            m.st_glob("ran");
        });
        m.num(2);
        m.ret();
    }, {}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(ret, I(1));
    EXPECT_EQ(get_global("ran"), I(7));

    Scope s2("f");
    ASSERT_EQ(run(s2, [](Em m) {
        try_finally(m, 0, [&] {
            m.num(1);
            m.ret();
        }, [&] {
            m.num(3);
            m.ret();
        });
        m.num(2);
        m.ret();
    }, {}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(ret, I(3));

    set_global("ran", I(0));
    Scope s3("f");
    vx_obj_t exc = run(s3, [](Em m) {
        try_finally(m, 0, [&] {
            m.glob("raise_value_error");
            m.call(0);
            m.pop();
        }, [&] {
            m.num(8);
            m.st_glob("ran");
        });
        m.num(2);
        m.ret();
    }, {}, &ret);
    EXPECT_EQ(text(exc), "ValueError: invalid syntax");
    EXPECT_EQ(get_global("ran"), I(8));
}

// for x in (1, 2, 3): try: break finally: ran += 1 — the break runs the
// finally, then drops the iterator and leaves the loop.
TEST_F(Vm, BreakThroughFinally) {
    vx_obj_t items[3] = {I(1), I(2), I(3)};
    Scope s("f", 1);
    s.param("seq", 0);
    s.exc_depth(1);
    set_global("ran", I(0));
    vx_obj_t ret;
    vx_obj_t exc = run(s, [](Em m) {
        m.ld(0);
        vx_emit_bc_get_iter(m.e, true);
        m.lab(0);
        vx_emit_bc_for_iter(m.e, 1);
        m.pop();
        try_finally(m, 3, [&] { vx_emit_bc_unwind_jump(m.e, 2 | VX_EMIT_BREAK_FROM_FOR, 1); }, [&] {
            m.glob("ran");
            m.num(1);
            m.op(VX_BINARY_OP_INPLACE_ADD);
            m.st_glob("ran");
        });
        m.jmp(0);
        m.lab(1);
        vx_emit_bc_for_iter_end(m.e);
        m.lab(2);
        m.num(9);
        m.ret();
    }, {vx_obj_new_tuple(3, items)}, &ret);
    ASSERT_EQ(exc, VX_OBJ_NULL) << text(exc);
    EXPECT_EQ(ret, I(9));
    EXPECT_EQ(get_global("ran"), I(1));
}

// with ctx as v: body — __exit__ gets (None, None, None) on the way out by
// falling through, by return and by break; (type, exc, None) on an
// exception, which a true result swallows.
TEST_F(Vm, WithBlocks) {
    enum Body { FALL_THROUGH, RETURN, RAISE, BREAK };
    struct Case {
        Body body;
        bool swallow;
        const char *outcome;
        const char *exit_args;
    };
    const Case cases[] = {
        {FALL_THROUGH, false, "42", "NoneType,NoneType,NoneType"},
        {RETURN, false, "5", "NoneType,NoneType,NoneType"},
        {RAISE, false, "ValueError: invalid syntax", "type,ValueError,NoneType"},
        {RAISE, true, "None", "type,ValueError,NoneType"},
        {BREAK, false, "7", "NoneType,NoneType,NoneType"},
    };
    for (const Case &c : cases) {
        ctx_exits = ctx_enters = 0;
        vx_obj_t items[2] = {I(1), I(2)};
        Scope s("f", 2);
        s.param("ctx", 0);
        s.exc_depth(1);
        vx_obj_t ret = VX_OBJ_NULL;
        vx_obj_t exc = run(s, [&](Em m) {
            if (c.body == BREAK) {
                m.obj(vx_obj_new_tuple(2, items));
                vx_emit_bc_get_iter(m.e, true);
                m.lab(0);
                vx_emit_bc_for_iter(m.e, 1);
                m.pop();
            }
            m.ld(0);
            vx_emit_bc_setup_block(m.e, 5, VX_EMIT_SETUP_BLOCK_WITH);
            m.st(1);
            switch (c.body) {
                case RETURN:
                    m.num(5);
                    m.ret();
                    break;
                case RAISE:
                    m.glob("raise_value_error");
                    m.call(0);
                    m.pop();
                    break;
                case BREAK:
                    vx_emit_bc_unwind_jump(m.e, 2 | VX_EMIT_BREAK_FROM_FOR, 1);
                    break;
                default:
                    break;
            }
            vx_emit_bc_with_cleanup(m.e, 5);
            m.end_finally();
            if (c.body == BREAK) {
                m.jmp(0);
                m.lab(1);
                vx_emit_bc_for_iter_end(m.e);
                m.lab(2);
                m.num(7);
                m.ret();
            } else if (c.body == RAISE) {
                m.none();
                m.ret();
            } else {
                m.ld(1);
                m.ret();
            }
        }, {new_ctx(c.swallow)}, &ret);
        std::string got = exc == VX_OBJ_NULL ? repr(ret) : text(exc);
        EXPECT_EQ(got, c.outcome) << c.body;
        EXPECT_EQ(ctx_enters, 1);
        EXPECT_EQ(ctx_exits, 1);
        EXPECT_EQ(ctx_exit_args, c.exit_args) << c.body;
    }
}

// raise inside except: the new exception's context is the handled one, also
// when it comes from a call and leaves the function; a bare raise re-raises
// the handled exception without a second traceback entry; with nothing
// handled it is an error.
TEST_F(Vm, ContextsAndReraise) {
    Scope s1("f");
    vx_obj_t ret;
    vx_obj_t exc = run(s1, [](Em m) {
        try_except(m, 10, "ValueError", [&] {
            m.glob("raise_value_error");
            m.call(0);
            m.pop();
        }, [&] {
            m.glob("TypeError");
            m.raise(1);
        });
        m.none();
        m.ret();
    }, {}, &ret);
    ASSERT_EQ(text(exc), "TypeError: ");
    vx_obj_t context = vx_obj_exception_get_native(exc)->context;
    EXPECT_EQ(text(context), "ValueError: invalid syntax");

    Scope s2("f");
    exc = run(s2, [](Em m) {
        try_except(m, 10, "ValueError", [&] {
            m.glob("raise_value_error");
            m.call(0);
            m.pop();
        }, [&] {
            m.glob("raise_value_error");
            m.call(0);
            m.pop();
        });
        m.none();
        m.ret();
    }, {}, &ret);
    context = vx_obj_exception_get_native(exc)->context;
    ASSERT_NE(context, VX_OBJ_NULL);
    EXPECT_NE(context, exc);

    Scope s3("f");
    exc = run(s3, [](Em m) {
        m.line(2);
        try_except(m, 10, "ValueError", [&] {
            m.line(3);
            m.glob("raise_value_error");
            m.call(0);
            m.pop();
        }, [&] {
            m.line(5);
            m.raise(0);
        });
        m.none();
        m.ret();
    }, {}, &ret);
    size_t n;
    size_t *tb;
    vx_obj_exception_get_traceback(exc, &n, &tb);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(tb[1], 3u);

    Scope s4("f");
    exc = run(s4, [](Em m) { m.raise(0); }, {}, &ret);
    EXPECT_EQ(text(exc), "RuntimeError: no active exception to reraise");
}

// Each frame adds file, line and function name, innermost first.
TEST_F(Vm, TracebackEntries) {
    Asm a;
    Scope g("g"), f("f");
    vx_raw_code_t *rg = a.build(g, [](emit_t *e) {
        Em m{e};
        m.line(3);
        m.none();
        m.pop();
        m.line(4);
        m.glob("ValueError");
        m.raise(1);
    });
    vx_raw_code_t *rf = a.build(f, [](emit_t *e) {
        Em m{e};
        m.line(10);
        m.none();
        m.pop();
        m.line(12);
        m.glob("g");
        m.call(0);
        m.ret();
    });
    set_global("g", a.function(rg));
    vx_obj_t ret;
    vx_obj_t exc = call_fun(a.function(rf), {}, &ret);
    ASSERT_EQ(text(exc), "ValueError: ");
    size_t n;
    size_t *tb;
    vx_obj_exception_get_traceback(exc, &n, &tb);
    ASSERT_EQ(n, 6u);
    qstr file = qstr_from_str("test.py");
    EXPECT_EQ(std::vector<size_t>(tb, tb + 6),
        (std::vector<size_t>{file, 4, qstr_from_str("g"), file, 12, qstr_from_str("f")}));
}

TEST_F(Vm, UnboundLocalsAndUnknownOpcodes) {
    Scope s1("f", 2);
    vx_obj_t ret;
    EXPECT_EQ(text(run(s1, [](Em m) {
        m.ld(1);
        m.ret();
    }, {}, &ret)), "NameError: local variable referenced before assignment");
    Scope s2("f", 1);
    EXPECT_EQ(text(run(s2, [](Em m) {
        m.num(1);
        m.st(0);
        m.del(0);
        m.del(0);
        m.none();
        m.ret();
    }, {}, &ret)), "NameError: local variable referenced before assignment");

    // An opcode without a handler ends the frame; its try block does not run.
    Asm a;
    Scope s3("f");
    s3.exc_depth(1);
    vx_raw_code_t *rc = a.build(s3, [](emit_t *e) {
        Em m{e};
        m.setup_except(0);
        m.null();
        m.pop();
        m.pop_except_jump(1);
        m.lab(0);
        vx_emit_bc_start_except_handler(e);
        m.num(1);
        m.ret();
        vx_emit_bc_adjust_stack_size(e, -4);
        m.lab(1);
        m.none();
        m.ret();
    });
    const_cast<byte *>(rc->fun_data)[rc->fun_data_len - opcode_bytes(rc).size() + 2] = 0x00;
    EXPECT_EQ(text(call_fun(a.function(rc), {}, &ret)), "NotImplementedError: opcode");
}

// ---- Calls and argument binding --------------------------------------------------------------

TEST_F(Vm, CallsBetweenBytecodeFunctions) {
    Asm a;
    Scope g("g", 2), f("f", 1);
    g.param("x", 0).param("y", 1);
    vx_raw_code_t *rg = a.build(g, [](emit_t *e) {
        Em m{e};
        m.ld(0);
        m.ld(1);
        m.op(VX_BINARY_OP_SUBTRACT);
        m.ret();
    });
    f.param("x", 0);
    vx_raw_code_t *rf = a.build(f, [](emit_t *e) {
        Em m{e};
        m.glob("g"); // g(x, 1)
        m.ld(0);
        m.num(1);
        m.call(2);
        m.glob("g"); // g(y=10, x=3) as a method call without self
        m.null();
        m.str("y");
        m.num(10);
        m.str("x");
        m.num(3);
        vx_emit_bc_call_method(e, 0, 2, false);
        m.glob("g"); // a method call with self: g(100, 1)
        m.num(100);
        m.num(1);
        vx_emit_bc_call_method(e, 1, 0, false);
        m.tuple(3);
        m.ret();
    });
    set_global("g", a.function(rg));
    vx_obj_t ret;
    size_t pystack_before = vx_pystack_usage();
    ASSERT_EQ(call_fun(a.function(rf), {I(50)}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(repr(ret), "(49, -7, 99)");
    EXPECT_EQ(vx_pystack_usage(), pystack_before);
}

// Binding positional, default, keyword, keyword-only, *args and **kwargs
// arguments, and every binding error.
TEST_F(Vm, ArgumentBinding) {
    struct Sig {
        std::vector<const char *> pos;
        std::vector<const char *> kwonly;
        uint16_t n_defaults;
        uint16_t flags;
    };
    struct Case {
        Sig sig;
        std::vector<vx_obj_t> args; // positional values, then name/value pairs
        size_t n_kw;
        const char *outcome;
    };
    const Sig a_b2{{"a", "b"}, {}, 1, 0};
    const Sig a_b{{"a", "b"}, {}, 0, 0};
    const Sig a_b_c{{"a", "b", "c"}, {}, 0, 0};
    const Sig a{{"a"}, {}, 0, 0};
    const Sig star_k{{}, {"k"}, 0, 0};
    const Sig star_k5{{}, {"k"}, 0, VX_SCOPE_FLAG_DEFKWARGS};
    const Sig a_star_k5_m{{"a"}, {"k", "m"}, 0, VX_SCOPE_FLAG_VARARGS | VX_SCOPE_FLAG_DEFKWARGS};
    const Sig a_args{{"a"}, {}, 0, VX_SCOPE_FLAG_VARARGS};
    const Sig a_kw{{"a"}, {}, 0, VX_SCOPE_FLAG_VARKEYWORDS};
    const Sig a_b2_c3{{"a", "b", "c"}, {}, 2, 0};
    const Case cases[] = {
        {a_b2, {}, 0, "TypeError: function takes 1 positional arguments but 0 were given"},
        {a_b, {I(1), I(2), I(3)}, 0, "TypeError: function takes 2 positional arguments but 3 were given"},
        {a, {I(1), kw("a"), I(2)}, 1, "TypeError: function got multiple values for argument 'a'"},
        {a_b, {kw("b"), I(1)}, 1, "TypeError: function missing required positional argument #0"},
        {a_b_c, {kw("c"), I(3)}, 1, "TypeError: function missing required positional argument #1"},
        {star_k, {}, 0, "TypeError: function missing keyword-only argument"},
        {star_k, {kw("x"), I(1)}, 1, "TypeError: unexpected keyword argument 'x'"},
        {star_k, {kw("k"), I(1)}, 1, "(1,)"},
        {star_k5, {}, 0, "(5,)"},
        {a_star_k5_m, {I(1), kw("m"), I(2)}, 1, "(1, 5, 2, ())"},
        {a_star_k5_m, {I(1)}, 0, "TypeError: function missing required keyword argument 'm'"},
        {a_star_k5_m, {I(1), I(2), kw("k"), I(3), kw("m"), I(4)}, 2, "(1, 3, 4, (2,))"},
        {a_args, {I(1), I(2), I(3)}, 0, "(1, (2, 3))"},
        {a_args, {I(1)}, 0, "(1, ())"},
        {a_kw, {I(1), kw("x"), I(2)}, 1, "(1, {'x': 2})"},
        {a_kw, {I(1)}, 0, "(1, {})"},
        {a_kw, {kw("x"), I(2), kw("a"), I(1)}, 2, "(1, {'x': 2})"},
        {a_kw, {I(1), kw("x"), I(2), kw("x"), I(3)}, 2, "TypeError: function got multiple values for argument 'x'"},
        {a_b2_c3, {I(1)}, 0, "(1, 2, 3)"},
        {a_b2_c3, {I(1), I(5)}, 0, "(1, 5, 3)"},
        {a_b2_c3, {I(1), kw("c"), I(9)}, 1, "(1, 2, 9)"},
        {a_b2_c3, {kw("b"), I(9)}, 1, "TypeError: function missing required positional argument #0"},
    };
    for (const Case &c : cases) {
        Asm asm_;
        size_t A = c.sig.pos.size(), K = c.sig.kwonly.size();
        // Locals: the parameters, then *args, then **kwargs.
        size_t n_slots = A + K + ((c.sig.flags & VX_SCOPE_FLAG_VARARGS) ? 1 : 0) +
                         ((c.sig.flags & VX_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
        Scope s("f", (uint16_t)n_slots);
        for (size_t i = 0; i < A; i++) {
            s.param(c.sig.pos[i], (uint16_t)i);
        }
        for (size_t i = 0; i < K; i++) {
            s.param(c.sig.kwonly[i], (uint16_t)(A + i), true);
        }
        s.defaults(c.sig.n_defaults).flags(c.sig.flags);
        vx_raw_code_t *rc = asm_.build(s, [&](emit_t *e) {
            Em m{e};
            for (size_t i = 0; i < n_slots; i++) {
                m.ld(i);
            }
            m.tuple(n_slots);
            m.ret();
        });
        // Defaults: positional 2, 3 (the last ones), keyword k=5.
        vx_obj_t def_items[2] = {I(2), I(3)};
        vx_obj_t def_args[2] = {VX_OBJ_NULL, VX_OBJ_NULL};
        if (c.sig.n_defaults) {
            def_args[0] = vx_obj_new_tuple(c.sig.n_defaults, def_items + 2 - c.sig.n_defaults);
        }
        if (c.sig.flags & VX_SCOPE_FLAG_DEFKWARGS) {
            def_args[1] = vx_obj_new_dict(1);
            vx_obj_dict_store(def_args[1], kw("k"), I(5));
        }
        vx_obj_t ret = VX_OBJ_NULL;
        vx_obj_t exc = call_fun(asm_.function(rc, def_args), c.args, &ret, c.n_kw);
        EXPECT_EQ(exc == VX_OBJ_NULL ? repr(ret) : text(exc), c.outcome);
        EXPECT_EQ(vx_pystack_usage(), 0u);
    }
}

// Cells: a parameter captured by an inner function becomes a cell on entry;
// the closure passes its cells as leading arguments, through a Python-stack
// array when they do not fit the small one.
TEST_F(Vm, ClosuresAndCells) {
    Asm a;
    Scope inner("inner", 6), outer("outer", 2);
    inner.s.num_pos_args = 6;
    // inner(v_cell, w_cell, p, q, r, s) returns v + w + p + q + r + s, where
    // v is rebound by the outer function after the closure was made.
    vx_raw_code_t *ri = a.build(inner, [](emit_t *e) {
        Em m{e};
        m.ld_deref(0);
        m.ld_deref(1);
        m.op(VX_BINARY_OP_ADD);
        for (int i = 2; i < 6; i++) {
            m.ld(i);
            m.op(VX_BINARY_OP_ADD);
        }
        m.ret();
    });
    outer.param("v", 0).cell("v", 0).cell("w", 1);
    outer.ids[0].kind = ID_INFO_KIND_CELL;
    vx_raw_code_t *ro = a.build(outer, [&](emit_t *e) {
        Em m{e};
        m.num(1000);
        m.st_deref(1);
        m.ld(0); // the cells themselves
        m.ld(1);
        vx_emit_bc_make_closure(e, &inner.s, 2, 0, 0);
        m.num(20);
        m.st_deref(0);
        m.num(1);
        m.num(2);
        m.num(3);
        m.num(4);
        m.call(4);
        m.ret();
    });
    (void)ri;
    vx_obj_t ret;
    ASSERT_EQ(call_fun(a.function(ro), {I(7)}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(ret, I(20 + 1000 + 10));
    EXPECT_EQ(vx_pystack_usage(), 0u);
}

// A subscriptable type that takes slices on the machine stack and records
// what it was given.
struct sliced_t {
    vx_obj_base_t base;
};
bool sliced_on_heap;
std::string sliced_log;
vx_obj_t sliced_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    sliced_log += value == VX_OBJ_SENTINEL ? "load " : "store " + repr(value) + " ";
    if (vx_obj_is_type(index, &vx_type_slice)) {
        sliced_on_heap = sliced_on_heap || gc_ptr_on_heap(VX_OBJ_TO_PTR<void>(index));
        const vx_obj_slice_t *s = VX_OBJ_TO_PTR<vx_obj_slice_t>(index);
        sliced_log += repr(s->start) + ":" + repr(s->stop) + ":" + repr(s->step) + "; ";
    } else {
        sliced_log += "[" + repr(index) + "]; ";
    }
    return value == VX_OBJ_SENTINEL ? I(99) : vx_const_none;
}
} // namespace
VX_DEFINE_CONST_OBJ_TYPE(test_vm_sliced_type, VX_QSTR_object, TYPE_FLAG_STACK_SLICE, vx_slot_subscr(sliced_subscr));
namespace {

// Comprehension stores, unpacking, subscripts and slices: a slice used at
// once by a subscript of a type that allows it never reaches the heap.
TEST_F(Vm, ContainersAndSubscripts) {
    vx_obj_t items[3] = {I(1), I(2), I(3)};
    sliced_log.clear();
    sliced_on_heap = false;
    Scope s("f", 5);
    s.param("seq", 0).param("obj", 1);
    vx_obj_t ret;
    vx_obj_t exc = run(s, [](Em m) {
        // [x * 10 for x in seq] and {x: x + 1 for x in seq}, in one loop;
        // the collections lie under the iterator's four slots.
        vx_emit_bc_build(m.e, 0, VX_EMIT_BUILD_LIST);
        vx_emit_bc_build(m.e, 0, VX_EMIT_BUILD_MAP);
        m.ld(0);
        vx_emit_bc_get_iter(m.e, true);
        m.lab(0);
        vx_emit_bc_for_iter(m.e, 1);
        m.st(2);
        m.ld(2);
        m.num(10);
        m.op(VX_BINARY_OP_MULTIPLY);
        vx_emit_bc_store_comp(m.e, VX_EMIT_STORE_COMP_LIST, 6);
        m.ld(2);
        m.num(1);
        m.op(VX_BINARY_OP_ADD);
        m.ld(2);
        vx_emit_bc_store_comp(m.e, VX_EMIT_STORE_COMP_DICT, 5);
        m.jmp(0);
        m.lab(1);
        vx_emit_bc_for_iter_end(m.e);
        m.st(4);
        m.st(3);
        // a, b, c = seq; obj[1] = a + c
        m.ld(0);
        vx_emit_bc_unpack_sequence(m.e, 3);
        m.st(2);
        m.pop();
        m.ld(2);
        m.op(VX_BINARY_OP_ADD);
        m.ld(1);
        m.num(1);
        vx_emit_bc_subscr(m.e, VX_EMIT_SUBSCR_STORE);
        // obj[1:2]; obj[::3] = 7; and a slice object of its own.
        m.ld(1);
        m.num(1);
        m.num(2);
        vx_emit_bc_build(m.e, 2, VX_EMIT_BUILD_SLICE);
        vx_emit_bc_subscr(m.e, VX_EMIT_SUBSCR_LOAD);
        m.pop();
        m.num(7);
        m.ld(1);
        m.none();
        m.none();
        m.num(3);
        vx_emit_bc_build(m.e, 3, VX_EMIT_BUILD_SLICE);
        vx_emit_bc_subscr(m.e, VX_EMIT_SUBSCR_STORE);
        m.ld(3);
        m.ld(4);
        m.num(4);
        m.num(5);
        vx_emit_bc_build(m.e, 2, VX_EMIT_BUILD_SLICE);
        vx_emit_bc_build(m.e, 3, VX_EMIT_BUILD_TUPLE);
        m.ret();
    }, {vx_obj_new_tuple(3, items), VX_OBJ_FROM_PTR(vx_obj_malloc(sliced_t, &test_vm_sliced_type))}, &ret);
    ASSERT_EQ(exc, VX_OBJ_NULL) << text(exc);
    vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(ret);
    EXPECT_EQ(repr(t->items[0]), "[10, 20, 30]");
    EXPECT_EQ(repr(t->items[1]), "{1: 2, 2: 3, 3: 4}");
    EXPECT_TRUE(vx_obj_is_type(t->items[2], &vx_type_slice));
    EXPECT_EQ(sliced_log, "store 4 [1]; load 1:2:None; store 7 None:None:3; ");
    EXPECT_FALSE(sliced_on_heap);
}

// f(1, *seq, k=2): the star-argument descriptor marks which positional
// arguments are iterables to expand.
TEST_F(Vm, StarArgumentCalls) {
    Asm a;
    Scope g("g", 4), f("f", 1);
    g.param("p", 0).param("q", 1).param("r", 2).param("k", 3, true);
    vx_raw_code_t *rg = a.build(g, [](emit_t *e) {
        Em m{e};
        for (int i = 0; i < 4; i++) {
            m.ld(i);
        }
        m.tuple(4);
        m.ret();
    });
    f.param("seq", 0);
    vx_raw_code_t *rf = a.build(f, [](emit_t *e) {
        Em m{e};
        m.glob("g");
        m.num(1);
        m.ld(0);
        m.str("k");
        m.num(2);
        m.num(0x2); // positional argument 1 is starred
        vx_emit_bc_call_function(e, 2, 1, true);
        m.ret();
    });
    set_global("g", a.function(rg));
    vx_obj_t items[2] = {I(5), I(6)};
    vx_obj_t ret;
    ASSERT_EQ(call_fun(a.function(rf), {vx_obj_new_tuple(2, items)}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(repr(ret), "(1, 5, 6, 2)");
    EXPECT_EQ(vx_pystack_usage(), 0u);
}

// ---- Limits, interrupts, generators --------------------------------------------------------------

TEST_F(Vm, UnboundedRecursion) {
    static unsigned char big_pystack[64 * 1024];
    vx_pystack_init(big_pystack, big_pystack + sizeof(big_pystack));
    vx_stack_set_limit(48 * 1024);
    Asm a;
    Scope f("f", 1);
    f.param("n", 0);
    vx_raw_code_t *rf = a.build(f, [](emit_t *e) {
        Em m{e};
        m.glob("f");
        m.ld(0);
        m.num(1);
        m.op(VX_BINARY_OP_ADD);
        m.call(1);
        m.ret();
    });
    set_global("f", a.function(rf));
    vx_obj_t ret;
    EXPECT_EQ(text(call_fun(get_global("f"), {I(0)}, &ret)), "RuntimeError: maximum recursion depth exceeded");
    EXPECT_EQ(vx_pystack_usage(), 0u);

    // A small Python stack runs out first.
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_stack_set_limit(256 * 1024);
    EXPECT_EQ(text(call_fun(get_global("f"), {I(0)}, &ret)), "RuntimeError: pystack exhausted");
    EXPECT_EQ(vx_pystack_usage(), 0u);

    // The machine keeps working.
    Scope g("g");
    ASSERT_EQ(run(g, [](Em m) {
        m.num(5);
        m.ret();
    }, {}, &ret), VX_OBJ_NULL);
    EXPECT_EQ(ret, I(5));
}

// The pending check after jumps raises a keyboard interrupt: in a loop that
// only jumps, and in a loop whose body only calls a function; try/except
// catches it.
TEST_F(Vm, KeyboardInterrupt) {
    host_preempt_hook = [] { vx_sched_keyboard_interrupt(); };
    vx_hal_preempt_budget = 1000;
    Scope s1("f");
    vx_obj_t ret;
    EXPECT_EQ(text(run(s1, [](Em m) {
        m.lab(0);
        m.jmp(0);
    }, {}, &ret)), "KeyboardInterrupt: ");
    host_preempt_hook = nullptr;
    vx_hal_preempt_budget = 1 << 30;

    set_global("count_down", VX_OBJ_FROM_PTR(&count_down_obj));
    calls_until_interrupt = 500;
    Scope s2("f");
    s2.exc_depth(1);
    ASSERT_EQ(run(s2, [](Em m) {
        try_except(m, 10, "KeyboardInterrupt", [&] {
            m.lab(0);
            m.glob("count_down");
            m.call(0);
            m.pop();
            m.jmp(0);
        }, [&] {
            m.str("interrupted");
            m.ret();
        });
        m.none();
        m.ret();
    }, {}, &ret), VX_OBJ_NULL);
    EXPECT_STREQ(vx_obj_str_get_str(ret), "interrupted");
    EXPECT_EQ(calls_until_interrupt, 0);
}

// A code state outside the Python stack, run the way a generator runs it:
// yield leaves the value on top and resuming continues after it; an
// exception injected at the yield is handled there.
TEST_F(Vm, YieldAndResumeACodeState) {
    Asm a;
    Scope s("gen", 1);
    s.exc_depth(1);
    s.param("x", 0);
    vx_raw_code_t *rc = a.build(s, [](emit_t *e) {
        Em m{e};
        m.ld(0);
        vx_emit_bc_yield(e, VX_EMIT_YIELD_VALUE); // sent value replaces it
        m.st(0);
        try_except(m, 10, "ValueError", [&] {
            m.ld(0);
            vx_emit_bc_yield(e, VX_EMIT_YIELD_VALUE);
            m.pop();
        }, [&] {
            m.str("handled");
            m.ret();
        });
        m.none();
        m.ret();
    });
    EXPECT_TRUE(rc->is_generator);
    vx_obj_fun_bc_t *fun = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(vx_obj_new_fun_bc(nullptr, rc->fun_data, a.context(),
        rc->children));
    size_t n_state, n_exc;
    vx_bc_decode_state_size(rc->fun_data, &n_state, &n_exc);
    vx_code_state_t *cs = static_cast<vx_code_state_t *>(m_malloc(vx_code_state_size(n_state, n_exc)));
    cs->fun_bc = fun;
    cs->n_state = (uint16_t)n_state;
    vx_obj_t arg = I(11);
    ASSERT_EQ(catch_raise([&] { vx_setup_code_state(cs, 1, 0, &arg); }), VX_OBJ_NULL);

    ASSERT_EQ(vx_execute_bytecode(cs, VX_OBJ_NULL), VX_VM_RETURN_YIELD);
    EXPECT_EQ(*cs->sp, I(11));
    *cs->sp = I(12); // the sent value
    ASSERT_EQ(vx_execute_bytecode(cs, VX_OBJ_NULL), VX_VM_RETURN_YIELD);
    EXPECT_EQ(*cs->sp, I(12));
    EXPECT_EQ(cs->exc_sp_idx, 1);
    ASSERT_EQ(vx_execute_bytecode(cs, VX_OBJ_FROM_PTR(&vx_type_ValueError)), VX_VM_RETURN_NORMAL);
    EXPECT_STREQ(vx_obj_str_get_str(*cs->sp), "handled");
}

#if VX_DEBUG
// A frame whose stack-size figure is too small stops at the first
// instruction that would push past it.
TEST_F(Vm, DebugCheckOfTheStackFigure) {
    Asm a;
    Scope s("f");
    vx_raw_code_t *rc = a.build(s, [](emit_t *e) {
        Em m{e};
        m.num(1);
        m.num(2);
        vx_emit_bc_adjust_stack_size(e, -1); // the figure now misses a slot
        m.num(3);
        m.tuple(3);
        m.ret();
        vx_emit_bc_adjust_stack_size(e, 1); // balanced again, as every scope ends
    });
    vx_obj_t fun = a.function(rc);
    EXPECT_EXIT(
        {
            vx_obj_t ret;
            call_fun(fun, {}, &ret);
        },
        testing::KilledBySignal(SIGILL), "");
}
#endif

} // namespace
