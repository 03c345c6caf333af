// Big-integer benchmarks: the product of two 1000-digit integers and the
// decimal text of a 10000-digit integer, in microseconds per operation
// (wall time, best of several rounds). bench/numbers.sh runs the same
// operations in python3 and reports the ratios.
//
//   vx_bench_numbers mul|str [iterations]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/objint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "supervisor/port_heap.h"

static const size_t heap_size = 512 * 1024;

// A number of `digits` decimal digits, all of them non-trivial.
static vx_obj_t make_number(size_t digits, unsigned seed) {
    char *text = static_cast<char *>(malloc(digits));
    for (size_t i = 0; i < digits; i++) {
        seed = seed * 1103515245u + 12345u;
        text[i] = (char)('0' + (seed >> 16) % 10);
    }
    text[0] = '7';
    vx_obj_t o = vx_parse_num_integer(text, digits, 10, nullptr);
    free(text);
    return o;
}

static void discard(void *, const char *, size_t) {
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s mul|str [iterations]\n", argv[0]);
        return 2;
    }
    long n = argc > 2 ? atol(argv[2]) : 0;
    vx_stack_ctrl_init();
    void *heap = port_malloc(heap_size, false);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    static unsigned char pystack[2048];
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_stack_set_limit(64 * 1024);
    vx_init();

    bool mul = strcmp(argv[1], "mul") == 0;
    if (n == 0) {
        n = mul ? 2000 : 20;
    }
    vx_obj_t a = make_number(mul ? 1000 : 10000, 1);
    vx_obj_t b = make_number(1000, 2);
    VX_STATE_VM(sys_mutable)[0] = a;
    VX_STATE_VM(sys_mutable)[1] = b;
    const vx_print_t sink = {nullptr, discard};

    double best = 1e30;
    for (int round = 0; round < 5; round++) {
        auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < n; i++) {
            if (mul) {
                vx_binary_op(VX_BINARY_OP_MULTIPLY, a, b);
            } else {
                vx_obj_print_helper(&sink, a, PRINT_STR);
            }
        }
        auto t1 = std::chrono::steady_clock::now();
        double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / (double)n;
        if (us < best) {
            best = us;
        }
    }
    printf("%.3f\n", best);
    return 0;
}
