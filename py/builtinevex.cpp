// compile, eval and exec: source text compiled at run time, and code objects
// that hold a compiled module body until it is run in given namespaces.
#include "py/builtin.h"
#include "py/argcheck.h"
#include "py/lexer.h"
#include "py/objfunbc.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"

// A code object: the module function compile() made, not yet bound to the
// namespaces it will run in.
struct vx_obj_code_t {
    vx_obj_base_t base;
    vx_obj_t module_fun;
};

VX_DEFINE_CONST_OBJ_TYPE(vx_type_code, VX_QSTR_code, 0);

// The source text of an argument: anything with a readable buffer (str,
// bytes, bytearray, ...). The lexer reads it in place; nothing runs while it
// does, so the buffer stays put.
static vx_lexer_t *lexer_of_source(vx_obj_t source, qstr source_name) {
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(source, &bufinfo, VX_BUFFER_READ);
    return vx_lexer_new_from_str_len(source_name, static_cast<const char *>(bufinfo.buf), bufinfo.len, 0);
}

// A text argument as an interned string, else the type error naming it.
static qstr text_arg(vx_obj_t o, qstr name) {
    if (!vx_obj_is_str(o)) {
        vx_arg_validate_type(o, &vx_type_str, name);
    }
    return vx_obj_str_get_qstr(o);
}

// compile(source, filename, mode): a code object; nothing runs.
static vx_obj_t vx_builtin_compile(size_t n_args, const vx_obj_t *args) {
    qstr filename = text_arg(args[1], VX_QSTR_filename);
    qstr mode = text_arg(args[2], VX_QSTR_mode);
    vx_parse_input_kind_t kind;
    if (mode == VX_QSTR_exec) {
        kind = VX_PARSE_FILE_INPUT;
    } else if (mode == VX_QSTR_eval) {
        kind = VX_PARSE_EVAL_INPUT;
    } else if (mode == VX_QSTR_single) {
        kind = VX_PARSE_SINGLE_INPUT;
    } else {
        vx_raise_ValueError(VX_ERROR_TEXT("bad compile mode"));
    }
    vx_lexer_t *lex = lexer_of_source(args[0], filename);
    vx_obj_code_t *code = vx_obj_malloc(vx_obj_code_t, &vx_type_code);
    code->module_fun = vx_parse_compile_execute(lex, kind, nullptr, nullptr);
    return VX_OBJ_FROM_PTR(code);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_compile_obj, 3, 3, vx_builtin_compile);

// The namespace argument at index i: a dict exactly, when given and not None.
static vx_obj_dict_t *namespace_arg(size_t n_args, const vx_obj_t *args, size_t i) {
    if (i >= n_args || args[i] == vx_const_none) {
        return nullptr;
    }
    if (!vx_obj_is_type(args[i], &vx_type_dict)) {
        vx_raise_TypeError(nullptr);
    }
    return VX_OBJ_TO_PTR<vx_obj_dict_t>(args[i]);
}

// Puts the saved namespaces back, on the normal and the exception path.
static void restore_namespaces(void *ctx_in) {
    nlr_jump_callback_node_globals_locals_t *ctx = static_cast<nlr_jump_callback_node_globals_locals_t *>(ctx_in);
    vx_globals_set(ctx->globals);
    vx_locals_set(ctx->locals);
}

// eval and exec: a code object runs its module function bound to the given
// globals; source text is compiled (as input of the given kind, named
// <string>) and run with them. globals default to the current ones, locals
// to globals when those were given and to the current locals otherwise.
static vx_obj_t eval_exec_helper(size_t n_args, const vx_obj_t *args, vx_parse_input_kind_t kind) {
    vx_obj_dict_t *globals = namespace_arg(n_args, args, 1);
    vx_obj_dict_t *locals = namespace_arg(n_args, args, 2);
    if (locals == nullptr) {
        locals = globals != nullptr ? globals : vx_locals_get();
    }
    if (globals == nullptr) {
        globals = vx_globals_get();
    }
    if (vx_obj_is_type(args[0], &vx_type_code)) {
        vx_obj_t fun = VX_OBJ_TO_PTR<vx_obj_code_t>(args[0])->module_fun;
        nlr_jump_callback_node_globals_locals_t ctx;
        ctx.globals = vx_globals_get();
        ctx.locals = vx_locals_get();
        vx_globals_set(globals);
        vx_locals_set(locals);
        nlr_push_jump_callback(&ctx.callback, restore_namespaces);
        // The module body's context is its own: rebinding it moves the code
        // (and what it defines from now on) to these globals.
        const vx_module_context_t *context = VX_OBJ_TO_PTR<vx_obj_fun_bc_t>(fun)->context;
        const_cast<vx_module_context_t *>(context)->module.globals = globals;
        vx_obj_t ret = vx_call_function_0(fun);
        nlr_pop_jump_callback(true);
        return ret;
    }
    vx_lexer_t *lex = lexer_of_source(args[0], VX_QSTR__lt_string_gt_);
    return vx_parse_compile_execute(lex, kind, globals, locals);
}

// eval(source_or_code, globals=None, locals=None): the expression's value.
static vx_obj_t vx_builtin_eval(size_t n_args, const vx_obj_t *args) {
    return eval_exec_helper(n_args, args, VX_PARSE_EVAL_INPUT);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_eval_obj, 1, 3, vx_builtin_eval);

// exec(source_or_code, globals=None, locals=None): None, the module body's
// result.
static vx_obj_t vx_builtin_exec(size_t n_args, const vx_obj_t *args) {
    return eval_exec_helper(n_args, args, VX_PARSE_FILE_INPUT);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_exec_obj, 1, 3, vx_builtin_exec);
