// Runs one program on the interpreter core alone, on the host port (no
// board, no bench process), with the memory a program pass on the board
// gets: an 8 KiB heap that grows from the 1.25 MiB outer heap and a 2 KiB
// Python stack. For profiling whole programs, where the board's two
// processes get in the way of callgrind and perf:
//
//   vx_run_host FILE.py
//   valgrind --tool=callgrind build/release/vx_run_host bench/suite/dictstr.py
#include <cstdio>
#include <cstdlib>
#include <string>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "supervisor/port_heap.h"

// Compiles and runs the program. A frame of its own, below the stack top
// given to the collector, so that the parse tree and everything else the
// run holds on the machine stack is scanned.
__attribute__((noinline)) static int run(const std::string &src) {
    qstr source_name = qstr_from_str("code.py");
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(source_name, src.data(), src.size(), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_obj_t fun = vx_compile(&tree, source_name, false);
        vx_call_function_0(fun);
        nlr_pop();
        return 0;
    }
    vx_obj_print_exception(&vx_plat_print, reinterpret_cast<vx_obj_t>(nlr.ret_val));
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vx_run_host FILE.py\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (f == nullptr) {
        perror(argv[1]);
        return 2;
    }
    std::string src;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        src.append(buf, n);
    }
    fclose(f);

    const size_t heap_size = 8192;
    void *heap = port_malloc(heap_size, false);
    static unsigned char pystack[2048] __attribute__((aligned(8)));
    int stack_top;
    vx_stack_set_top(&stack_top);
    vx_stack_set_limit(256 * 1024 - 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof pystack);
    vx_init();

    int status = run(src);
    vx_deinit();
    gc_deinit();
    port_free(heap);
    return status;
}
