// Running source text in given namespaces: the path shared by import,
// exec and eval.
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/runtime.h"

// Puts the saved namespaces back, on the normal and the exception path.
static void restore_globals_locals(void *ctx_in) {
    nlr_jump_callback_node_globals_locals_t *ctx = static_cast<nlr_jump_callback_node_globals_locals_t *>(ctx_in);
    vx_globals_set(ctx->globals);
    vx_locals_set(ctx->locals);
}

vx_obj_t vx_parse_compile_execute(vx_lexer_t *lex, vx_parse_input_kind_t input_kind, vx_obj_dict_t *globals,
                                  vx_obj_dict_t *locals) {
    nlr_jump_callback_node_globals_locals_t ctx;
    ctx.globals = vx_globals_get();
    ctx.locals = vx_locals_get();
    vx_globals_set(globals);
    vx_locals_set(locals);
    nlr_push_jump_callback(&ctx.callback, restore_globals_locals);

    qstr source_name = lex->source_name;
    vx_parse_tree_t parse_tree = vx_parse(lex, input_kind);
    vx_obj_t module_fun = vx_compile(&parse_tree, source_name, input_kind == VX_PARSE_SINGLE_INPUT);
    vx_obj_t ret = globals == nullptr ? module_fun : vx_call_function_0(module_fun);

    nlr_pop_jump_callback(true);
    return ret;
}
