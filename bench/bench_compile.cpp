// Compiling speed and memory of the compiler on a large generated module.
//
//   vx_bench_compile [lines] [repeats] [speed]
//
// Generates a module of about the given number of lines (default 20000, the
// same text as the parse benchmark), then, repeats times each, parses it and
// parses and compiles it, each time on a fresh heap large enough never to
// collect, and prints the best times: compiling alone (the difference) and the whole
// front end, as lines per second. Then the memory it takes: the heap as it
// grows on the board (starting at 8192 bytes and borrowing from the port
// heap as needed), and the smallest fixed heap the compilation fits in
// (found by bisection, with growth impossible). With "speed" as the third
// argument only the timings run (for profiling, e.g. under callgrind).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/module_gen.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "supervisor/port_heap.h"

static double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

static unsigned char pystack[4096];

// A fresh machine over [heap, heap + size).
static void vm_start(void *heap, size_t size) {
    gc_init(heap, static_cast<char *>(heap) + size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
}

static void vm_stop() {
    vx_deinit();
    gc_deinit();
}

// Parses (and compiles, if asked) src; false if it raised.
static bool verbose_errors = true;

static void stdout_strn(void *, const char *str, size_t len) {
    fwrite(str, 1, len, stdout);
}
static const vx_print_t stdout_print = {nullptr, stdout_strn};

static bool front_end(const std::string &src, bool compile) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        if (compile) {
            vx_compile(&tree, VX_QSTR__lt_string_gt_, false);
        } else {
            vx_parse_tree_clear(&tree);
        }
        nlr_pop();
        return true;
    }
    if (verbose_errors) {
        vx_obj_print_exception(&stdout_print, VX_OBJ_FROM_PTR(nlr.ret_val));
    }
    return false;
}

int main(int argc, char **argv) {
    size_t num_lines = argc > 1 ? strtoul(argv[1], nullptr, 10) : 20000;
    int repeats = argc > 2 ? atoi(argv[2]) : 5;
    vx_stack_ctrl_init();
    vx_stack_set_limit(256 * 1024);
    std::string src = bench_generate_module(num_lines);
    size_t lines = std::count(src.begin(), src.end(), '\n');

    // Speed, each run on a fresh heap large enough never to collect.
    const size_t big = 64 * 1024 * 1024;
    void *heap = malloc(big);
    bool ok = true;
    auto timed = [&](bool compile) {
        double best = 1e30;
        for (int r = 0; r < repeats; r++) {
            vm_start(heap, big);
            auto t0 = std::chrono::steady_clock::now();
            ok &= front_end(src, compile);
            best = std::min(best, seconds_since(t0));
            vm_stop();
        }
        return best;
    };
    double parse_time = timed(false);
    double total_time = timed(true);
    if (!ok) {
        printf("the module did not compile\n");
        return 1;
    }
    double compile_time = total_time - parse_time;
    printf("source: %zu lines, %zu bytes\n", lines, src.size());
    printf("parse:            %8.2f ms  %10.0f lines/s\n", parse_time * 1e3, lines / parse_time);
    printf("compile alone:    %8.2f ms  %10.0f lines/s  %6.0f ns/line\n", compile_time * 1e3, lines / compile_time,
        compile_time / lines * 1e9);
    printf("parse + compile:  %8.2f ms  %10.0f lines/s\n", total_time * 1e3, lines / total_time);
    if (argc > 3 && strcmp(argv[3], "speed") == 0) {
        free(heap);
        return 0;
    }

    // The heap as it grows on the board: 8192 bytes to start with, then
    // areas borrowed from the port heap.
    void *start = port_malloc(8192, false);
    vm_start(start, 8192);
    ok = front_end(src, true);
    gc_info_t info;
    gc_info(&info);
    printf("grown heap:       %s, heap %zu bytes (%zu in use after compiling, %zu more could be borrowed)\n",
        ok ? "compiled" : "MemoryError", info.total, info.used, info.max_new_split);
    vm_stop();
    port_free(start);

    // The smallest fixed heap: no growth (the port heap is taken up).
    verbose_errors = false;
    void *blocker = port_malloc(port_heap_get_largest_free_size(), false);
    size_t lo = 4096, hi = big;
    while (hi - lo > 1024) {
        size_t mid = (lo + hi) / 2;
        vm_start(heap, mid);
        bool fits = front_end(src, true);
        vm_stop();
        if (fits) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    printf("smallest heap:    %zu bytes (%.1f bytes per line)\n", hi, (double)hi / lines);
    port_free(blocker);
    free(heap);
    return 0;
}
