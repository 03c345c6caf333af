// Fuzz target for the compiler: every input is lexed (token dump) and parsed
// as a module, a prompt line and an expression; each tree is dumped and then
// compiled (scopes, code generation, the emitter's passes), on a fresh
// virtual machine. The compiled code is discarded. Any raise is an accepted
// outcome; a crash, a sanitizer report, a failed assertion or a hang is a
// bug.
#include <cstdint>
#include <initializer_list>
#include <cstdlib>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "tests/host/host_port.h"

static void discard(void *data, const char *str, size_t len) {
    // Touch the bytes so that the sanitizer checks what was printed.
    volatile char sink = 0;
    for (size_t i = 0; i < len; i++) {
        sink ^= str[i];
    }
    (void)sink;
}
static const vx_print_t null_print = {nullptr, discard};

static const size_t heap_size = 128 * 1024;

// Runs one front-end pass over the input under a protected region.
static void run_one(const uint8_t *data, size_t size, int mode) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, reinterpret_cast<const char *>(data),
            size, 0);
        if (mode < 0) {
            vx_lexer_dump(&null_print, lex, VX_LEXER_DUMP_POSITIONS);
            vx_lexer_free(lex);
        } else {
            vx_parse_tree_t tree = vx_parse(lex, (vx_parse_input_kind_t)mode);
            vx_parse_node_dump(&null_print, tree.root, VX_PARSE_DUMP_LINES);
            // Consumes the tree.
            vx_compile(&tree, VX_QSTR__lt_string_gt_, mode == VX_PARSE_SINGLE_INPUT);
        }
        nlr_pop();
    } else {
        vx_obj_print_exception(&null_print, VX_OBJ_FROM_PTR(nlr.ret_val));
    }
}

static void discard_console(const char *str, size_t len) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static void *heap = malloc(heap_size);
    host_console_sink = discard_console;
    static unsigned char pystack[2048];
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    for (int mode : {-1, (int)VX_PARSE_FILE_INPUT, (int)VX_PARSE_SINGLE_INPUT, (int)VX_PARSE_EVAL_INPUT}) {
        run_one(data, size, mode);
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
