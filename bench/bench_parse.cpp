// Parsing speed of the compiler front end on a large generated module.
//
//   vx_bench_parse [lines] [repeats]
//
// Generates a module of about the given number of lines (default 20000) in
// the style of real code (functions, classes, loops, calls, literals,
// comments, drawing on a fixed vocabulary of names), then lexes it alone and
// lexes and parses it, repeats times each, and prints the best times as lines
// and bytes per second. Running it at two sizes shows whether the cost per
// line stays constant.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "py/gc.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "bench/module_gen.h"

static double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best wall time of repeats runs of one pass over src.
template <typename F>
static double best_time(int repeats, F pass) {
    double best = 1e30;
    for (int r = 0; r < repeats; r++) {
        auto t0 = std::chrono::steady_clock::now();
        pass();
        best = std::min(best, seconds_since(t0));
    }
    return best;
}

int main(int argc, char **argv) {
    size_t num_lines = argc > 1 ? strtoul(argv[1], nullptr, 10) : 20000;
    int repeats = argc > 2 ? atoi(argv[2]) : 5;
    vx_stack_ctrl_init();
    vx_stack_set_limit(256 * 1024);
    static unsigned char pystack[2048];
    const size_t heap_size = 64 * 1024 * 1024;
    void *heap = malloc(heap_size);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();

    std::string src = bench_generate_module(num_lines);
    size_t lines = std::count(src.begin(), src.end(), '\n');
    size_t tokens = 0;
    size_t tree_bytes = 0;

    double lex_time = best_time(repeats, [&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        tokens = 1;
        while (lex->tok_kind != VX_TOKEN_END) {
            vx_lexer_to_next(lex);
            tokens++;
        }
        vx_lexer_free(lex);
    });
    double parse_time = best_time(repeats, [&] {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        tree_bytes = 0;
        for (vx_parse_chunk_t *c = tree.chunk; c != nullptr; c = c->union_.next) {
            tree_bytes += c->alloc;
        }
        vx_parse_tree_clear(&tree);
    });

    printf("source: %zu lines, %zu bytes, %zu tokens; tree: %zu bytes of nodes\n", lines, src.size(), tokens,
        tree_bytes);
    printf("lex:          %8.2f ms  %10.0f lines/s  %6.1f MB/s\n", lex_time * 1e3, lines / lex_time,
        src.size() / lex_time / 1e6);
    printf("lex + parse:  %8.2f ms  %10.0f lines/s  %6.1f MB/s  %6.0f ns/line\n", parse_time * 1e3,
        lines / parse_time, src.size() / parse_time / 1e6, parse_time / lines * 1e9);
    vx_deinit();
    gc_deinit();
    free(heap);
    return 0;
}
