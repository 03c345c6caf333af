// Developer views of the compiler, run in the bench process itself (no
// board): the token stream, the parse tree and the bytecode of a file.
//
//   velorin tokens FILE.py | velorin tree FILE.py | velorin dis FILE.py
#include "sim/devtools.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "py/compile.h"
#include "py/emitglue.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objfunbc.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

namespace {

// Adapts stdio to the printer's callback; the context pointer goes unused because stdout is the
// one target.
void stdout_strn(void *, const char *str, size_t len) {
    fwrite(str, 1, len, stdout);
}
const vx_print_t out_print = {nullptr, stdout_strn};

bool read_file(const char *path, std::string *text) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        text->append(buf, n);
    }
    fclose(f);
    return true;
}

}  // namespace

int sim_devtool_main(const char *tool, const char *path) {
    std::string text;
    if (!read_file(path, &text)) {
        fprintf(stderr, "velorin: can't read %s\n", path);
        return 2;
    }
    vx_stack_ctrl_init();
    vx_stack_set_limit(512 * 1024);
    // Static, so these 4 MiB stay off the C stack, whose limit was just set to 512 KiB. The heap
    // and pystack are handed over before vx_init runs.
    static unsigned char heap[4 << 20];
    static unsigned char pystack[8192];
    gc_init(heap, heap + sizeof heap);
    vx_pystack_init(pystack, pystack + sizeof pystack);
    vx_init();
    volatile int status = 0;  // set after the jump
    nlr_buf_t nlr;
    // The first pass returns 0. An exception raised while lexing, parsing or compiling jumps back
    // here and takes the else branch, with the exception in nlr.ret_val and exit status 1.
    if (nlr_push(&nlr) == 0) {
        qstr name = qstr_from_str(path);
        vx_lexer_t *lex = vx_lexer_new_from_str_len(name, text.data(), text.size(), 0);
        std::string t = tool;
        if (t == "tokens") {
            vx_lexer_dump(&out_print, lex, VX_LEXER_DUMP_POSITIONS);
            // Only the token view frees the lexer here; the other two views hand it to vx_parse.
            vx_lexer_free(lex);
        } else {
            vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
            if (t == "tree") {
                vx_parse_node_dump(&out_print, tree.root, VX_PARSE_DUMP_LINES | VX_PARSE_DUMP_INDENT);
                vx_parse_tree_clear(&tree);
            } else {
                // Any tool name other than "tokens" and "tree" ends up here.
                vx_raw_code_t *rc;
                vx_obj_t fun = vx_compile_with_raw_code(&tree, name, false, &rc);
                // The printer needs the constant table as well as the raw code, and the table is
                // reached through the function object's context.
                vx_obj_fun_bc_t *f = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(fun);
                vx_bytecode_print(&out_print, rc, &f->context->constants, true);
            }
        }
        nlr_pop();
    } else {
        vx_obj_print_exception(&out_print, VX_OBJ_FROM_PTR(nlr.ret_val));
        status = 1;
    }
    fflush(stdout);
    return status;
}
