// Micro-benchmarks of generators and the iterator builtins: each runs a small
// Python program over N items in-process. Run under `valgrind --tool=callgrind`
// for repeatable instruction counts (bench/iter.sh does), or plainly for wall
// time.
//
//   vx_bench_iter gen|pipeline|yield_from|map|zip|enumerate|deque [items]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/obj.h"
#include "py/parse.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "supervisor/port_heap.h"

// One of a table of Python programs is picked by name, compiled as a module and called once under
// a timer. The machine is set up first, then N is stored as a global, then the source goes through
// lexer, parser and compiler to give a callable. Only the call to that callable is timed, so
// compiling doesn't count towards the figure per item. Every step from storing N onwards runs
// under one exception handler.
static const size_t heap_size = 256 * 1024;

// Each program reads the item count from the global N.
static const struct {
    // This is matched exactly against the first argument, and the usage text repeats the names by
    // hand, so a new entry must be added there too.
    const char *name;
    // The text is a whole module: its last line calls run(N), so calling the compiled module does
    // the work. In pipeline each item passes through three generators, so 3 comes out as 12. In
    // deque each append is followed by a popleft, so at most one item is held and the bound of 16
    // is never reached.
    const char *src;
} benches[] = {
    {"gen", "def g(n):\n"
            "    i = 0\n"
            "    while i < n:\n"
            "        yield i\n"
            "        i += 1\n"
            "def run(n):\n"
            "    for x in g(n):\n"
            "        pass\n"
            "run(N)\n"},
    {"pipeline", "def src(n):\n"
                 "    for i in range(n):\n"
                 "        yield i\n"
                 "def double(it):\n"
                 "    for x in it:\n"
                 "        yield x + x\n"
                 "def run(n):\n"
                 "    for x in double(double(src(n))):\n"
                 "        pass\n"
                 "run(N)\n"},
    {"yield_from", "def inner(n):\n"
                   "    for i in range(n):\n"
                   "        yield i\n"
                   "def outer(n):\n"
                   "    yield from inner(n)\n"
                   "def run(n):\n"
                   "    for x in outer(n):\n"
                   "        pass\n"
                   "run(N)\n"},
    {"map", "def run(n):\n"
            "    for x in map(abs, range(n)):\n"
            "        pass\n"
            "run(N)\n"},
    {"zip", "def run(n):\n"
            "    for x in zip(range(n), range(n)):\n"
            "        pass\n"
            "run(N)\n"},
    {"enumerate", "def run(n):\n"
                  "    for x in enumerate(range(n)):\n"
                  "        pass\n"
                  "run(N)\n"},
    {"deque", "from collections import deque\n"
              "def run(n):\n"
              "    d = deque((), 16)\n"
              "    for i in range(n):\n"
              "        d.append(i)\n"
              "        d.popleft()\n"
              "run(N)\n"},
};

int main(int argc, char **argv) {
    vx_stack_ctrl_init();
    if (argc < 2) {
        fprintf(stderr, "usage: %s gen|pipeline|yield_from|map|zip|enumerate|deque [items]\n", argv[0]);
        return 2;
    }
    long n = argc > 2 ? atol(argv[2]) : 1000000;
    void *heap = port_malloc(heap_size, false);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    // Static storage keeps this buffer off the C stack and valid for as long as the machine runs.
    static unsigned char pystack[4096];
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_stack_set_limit(64 * 1024);
    vx_init();
    for (auto &b : benches) {
        if (strcmp(b.name, argv[1]) != 0) {
            continue;
        }
        nlr_buf_t nlr;
        // Zero means the handler was just set; a raise in the block below comes back here with a
        // nonzero value and falls through to the printing of the exception.
        if (nlr_push(&nlr) == 0) {
            // N must be in place before the call, since the module looks it up as it runs.
            vx_store_global(qstr_from_str("N"), VX_OBJ_NEW_SMALL_INT(n));
            vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, b.src, strlen(b.src), 0);
            vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
            vx_obj_t fun = vx_compile(&tree, VX_QSTR__lt_string_gt_, false);
            auto t0 = std::chrono::steady_clock::now();
            vx_call_function_0(fun);
            auto t1 = std::chrono::steady_clock::now();
            // The handler lives in this stack frame, so it has to be removed before returning.
            nlr_pop();
            double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / (double)n;
            printf("%s: %ld items, %.1f ns each\n", b.name, n, ns);
            return 0;
        }
        vx_obj_print_exception(&vx_plat_print, reinterpret_cast<vx_obj_t>(nlr.ret_val));
        return 1;
    }
    fprintf(stderr, "unknown benchmark %s\n", argv[1]);
    return 2;
}
