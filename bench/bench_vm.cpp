// Micro-benchmarks of the interpreter loop on hand-emitted bytecode, for
// instruction counts per loop iteration under callgrind (bench/vm.sh) or
// wall time when run plainly.
//
//   vx_bench_vm loop|call|fib|for [n]
//
// loop:  i = 0; while i < n: i += 1
// call:  def f(x): return x  /  i = 0; while i < n: f(i); i += 1
// fib:   def fib(n): return n if n < 2 else fib(n - 1) + fib(n - 2)
// for:   t = 0; for x in items: t += x   (items a tuple of n small ints)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/bc.h"
#include "py/emit.h"
#include "py/gc.h"
#include "py/objfunbc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "supervisor/port_heap.h"

// Bytecode is written through the emitter by hand, with no source text, and the resulting function
// is called once under a timer. Each branch of main fills in a scope, has build run a lambda that
// emits the body, and turns the raw code into a function with make. All functions share one
// Builder, and so one constant table and one set of globals. Functions that are called by name
// must be in the globals before the timed call starts.
static const size_t heap_size = 512 * 1024;

struct Builder {
    vx_emit_common_t common;
    emit_t *emit;
    // Null until the first make, which creates it; later functions reuse it.
    vx_module_context_t *ctx;
};

// Locals are reached by slot number, so the name passed is the empty one. Arguments take the first
// slots.
static void local(emit_t *e, size_t n, bool store) {
    if (store) {
        vx_emit_bc_store_local(e, VX_QSTR_, n, VX_EMIT_IDOP_LOCAL_FAST);
    } else {
        vx_emit_bc_load_local(e, VX_QSTR_, n, VX_EMIT_IDOP_LOCAL_FAST);
    }
}

// One scope through the passes; body(emit) emits it.
template <typename F>
static vx_raw_code_t *build(Builder &b, scope_t *s, F body) {
    // The body runs once per pass and must emit the same operations each time, with no side
    // effects of its own. The early passes settle sizes and label positions, which lets a body
    // jump to a label it assigns further down.
    s->stack_size = 0;
    for (int pass = VX_PASS_SCOPE; pass <= VX_PASS_CODE_SIZE; pass++) {
        vx_emit_bc_start_pass(b.emit, (pass_kind_t)pass, s);
        body(b.emit);
        vx_emit_bc_end_pass(b.emit);
    }
    // The emitting pass is repeated until the emitter reports that it is finished, so the body may
    // run more than once here as well.
    do {
        vx_emit_bc_start_pass(b.emit, VX_PASS_EMIT, s);
        body(b.emit);
    } while (!vx_emit_bc_end_pass(b.emit));
    return s->raw_code;
}

static void scope_init(scope_t *s, const char *name, uint16_t n_locals, uint16_t n_args) {
    // Clearing first leaves every field not set below at zero, which matters because scopes are
    // plain locals of main.
    memset(s, 0, sizeof(*s));
    s->kind = SCOPE_FUNCTION;
    s->simple_name = (uint16_t)qstr_from_str(name);
    // Arguments count as locals too, so this must be at least n_args.
    s->num_locals = n_locals;
    s->num_pos_args = n_args;
    s->raw_code = vx_emit_glue_new_raw_code();
}

static vx_obj_t make(Builder &b, vx_raw_code_t *rc) {
    // The constants are made once, on the first call, so every scope that adds names or constants
    // should be built before any make. The call branch does this: it builds both functions, then
    // makes them.
    if (b.ctx == nullptr) {
        b.ctx = m_new0(vx_module_context_t, 1);
        b.ctx->module.base.type = &vx_type_module;
        b.ctx->module.globals = VX_STATE_THREAD(dict_globals);
        vx_emit_common_make_constants(&b.common, &b.ctx->constants);
    }
    return vx_make_function_from_proto_fun(rc, b.ctx, nullptr);
}

// while local0 < local1: <step>; local0 += 1, then return local0.
template <typename F>
static void counted_loop(emit_t *e, F step) {
    // Slot 0 arrives holding an argument and is overwritten with zero to serve as the counter;
    // slot 1 holds the limit.
    vx_emit_bc_load_const_small_int(e, 0);
    local(e, 0, true);
    // Entering at the test means a limit of zero or less runs no step and returns 0. With a limit
    // of 3 the step runs for 0, 1 and 2, and 3 is returned.
    vx_emit_bc_jump(e, 1);
    vx_emit_bc_label_assign(e, 0);
    // The step must leave the value stack as it found it, since it runs on every turn.
    step(e);
    local(e, 0, false);
    vx_emit_bc_load_const_small_int(e, 1);
    vx_emit_bc_binary_op(e, VX_BINARY_OP_INPLACE_ADD);
    local(e, 0, true);
    vx_emit_bc_label_assign(e, 1);
    local(e, 0, false);
    local(e, 1, false);
    vx_emit_bc_binary_op(e, VX_BINARY_OP_LESS);
    // With the test at the bottom, each turn takes just this one conditional jump back to label 0.
    vx_emit_bc_pop_jump_if(e, true, 0);
    local(e, 0, false);
    vx_emit_bc_return_value(e);
}

int main(int argc, char **argv) {
    vx_stack_ctrl_init();
    if (argc < 2) {
        fprintf(stderr, "usage: vx_bench_vm loop|call|fib|for [n]\n");
        return 2;
    }
    long n = argc > 2 ? atol(argv[2]) : 1000000;
    void *heap = port_malloc(heap_size, false);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    static unsigned char pystack[16 * 1024];
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_stack_set_limit(256 * 1024);
    vx_init();

    Builder b;
    vx_emit_common_init(&b.common, qstr_from_str("bench.py"));
    b.emit = emit_bc_new(&b.common);
    // Labels are numbered by hand from 0 and must stay below this limit; the bodies here use 0 and
    // 1.
    emit_bc_set_max_num_labels(b.emit, 8);
    b.ctx = nullptr;

    scope_t main_scope, f_scope;
    vx_obj_t fun;
    vx_obj_t arg = VX_OBJ_NEW_SMALL_INT(n);
    qstr f_name = qstr_from_str("f");
    if (strcmp(argv[1], "loop") == 0) {
        scope_init(&main_scope, "loop", 2, 2);
        main_scope.num_pos_args = 2;
        vx_raw_code_t *rc = build(b, &main_scope, [](emit_t *e) { counted_loop(e, [](emit_t *) {}); });
        fun = make(b, rc);
    } else if (strcmp(argv[1], "call") == 0) {
        scope_init(&f_scope, "f", 1, 1);
        vx_raw_code_t *rf = build(b, &f_scope, [](emit_t *e) {
            local(e, 0, false);
            vx_emit_bc_return_value(e);
        });
        scope_init(&main_scope, "call", 2, 2);
        vx_raw_code_t *rc = build(b, &main_scope, [&](emit_t *e) {
            counted_loop(e, [&](emit_t *e) {
                vx_emit_bc_load_global(e, f_name, VX_EMIT_IDOP_GLOBAL_GLOBAL);
                local(e, 0, false);
                vx_emit_bc_call_function(e, 1, 0, false);
                // The result of f is dropped to keep the stack level from one turn to the next.
                vx_emit_bc_pop_top(e);
            });
        });
        // The loop looks f up by name at run time, so it has to be stored before the timed call.
        vx_obj_dict_store(VX_OBJ_FROM_PTR(VX_STATE_THREAD(dict_globals)), VX_OBJ_NEW_QSTR(f_name), make(b, rf));
        fun = make(b, rc);
    } else if (strcmp(argv[1], "fib") == 0) {
        scope_init(&main_scope, "f", 1, 1);
        vx_raw_code_t *rc = build(b, &main_scope, [&](emit_t *e) {
            local(e, 0, false);
            vx_emit_bc_load_const_small_int(e, 2);
            vx_emit_bc_binary_op(e, VX_BINARY_OP_LESS);
            // When n < 2 is false this jumps to label 0, past the early return of n.
            vx_emit_bc_pop_jump_if(e, false, 0);
            local(e, 0, false);
            vx_emit_bc_return_value(e);
            vx_emit_bc_label_assign(e, 0);
            // Emits f(n - 1) and then f(n - 2), leaving both results on the stack for the
            // addition. An argument of 10 gives 55. Calls nest about n levels deep, so this branch
            // needs a small n.
            for (int k = 1; k <= 2; k++) {
                vx_emit_bc_load_global(e, f_name, VX_EMIT_IDOP_GLOBAL_GLOBAL);
                local(e, 0, false);
                vx_emit_bc_load_const_small_int(e, k);
                vx_emit_bc_binary_op(e, VX_BINARY_OP_SUBTRACT);
                vx_emit_bc_call_function(e, 1, 0, false);
            }
            vx_emit_bc_binary_op(e, VX_BINARY_OP_ADD);
            vx_emit_bc_return_value(e);
        });
        fun = make(b, rc);
        vx_obj_dict_store(VX_OBJ_FROM_PTR(VX_STATE_THREAD(dict_globals)), VX_OBJ_NEW_QSTR(f_name), fun);
    } else if (strcmp(argv[1], "for") == 0) {
        scope_init(&main_scope, "for", 2, 1);
        vx_raw_code_t *rc = build(b, &main_scope, [](emit_t *e) {
            vx_emit_bc_load_const_small_int(e, 0);
            local(e, 1, true);
            local(e, 0, false);
            // The iterator is kept on the value stack, above nothing else, until the loop ends.
            vx_emit_bc_get_iter(e, true);
            vx_emit_bc_label_assign(e, 0);
            // Pushes the next item, or goes to label 1 once the items run out.
            vx_emit_bc_for_iter(e, 1);
            // The total is loaded after the item, so the addition is item + total; for integers
            // the order makes no difference.
            local(e, 1, false);
            vx_emit_bc_binary_op(e, VX_BINARY_OP_INPLACE_ADD);
            local(e, 1, true);
            vx_emit_bc_jump(e, 0);
            vx_emit_bc_label_assign(e, 1);
            vx_emit_bc_for_iter_end(e);
            local(e, 1, false);
            vx_emit_bc_return_value(e);
        });
        fun = make(b, rc);
        vx_obj_t list = vx_obj_new_list(0, nullptr);
        for (long i = 0; i < n; i++) {
            // The values cycle through 0 to 7, so each full cycle adds 28: ten items sum to 28 + 0
            // + 1 = 29.
            vx_obj_list_append(list, VX_OBJ_NEW_SMALL_INT(i & 7));
        }
        size_t len;
        vx_obj_t *items;
        vx_obj_get_array(list, &len, &items);
        arg = vx_obj_new_tuple(len, items);
    } else {
        fprintf(stderr, "unknown benchmark %s\n", argv[1]);
        return 2;
    }

    auto t0 = std::chrono::steady_clock::now();
    nlr_buf_t nlr;
    vx_obj_t result = VX_OBJ_NULL;
    if (nlr_push(&nlr) == 0) {
        // Both entries hold the same value, so loop and call receive the limit in slot 1 whatever
        // slot 0 held.
        vx_obj_t args[2] = {arg, arg};
        // The low two bits of the first bytecode byte are taken as the argument count: 2 for loop
        // and call, 1 for fib and for. The array above has room for two, so no benchmark function
        // may take three.
        size_t n_args = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(fun)->bytecode[0] & 3;
        result = vx_call_function_n_kw(fun, n_args, 0, args);
        nlr_pop();
    } else {
        vx_obj_print_exception(&vx_plat_print, reinterpret_cast<vx_obj_t>(nlr.ret_val));
        return 1;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The result is read as a small integer, so every benchmark must return one. It also serves as
    // a check: loop and call should print n itself when n is not negative.
    printf("%s %ld: result %ld, %.1f ms\n", argv[1], n, (long)VX_OBJ_SMALL_INT_VALUE(result), ms);
    return 0;
}
