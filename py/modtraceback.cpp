// The traceback module: print_exception and format_exception print an
// exception the way an uncaught one is shown, with an optional replacement
// traceback, an entry limit and the chain switched off.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// The parameters: print_exception(exc, value, tb, limit=None, file=None,
// chain=True); format_exception has the same without file, so a file keyword
// is refused there as unexpected.
enum { ARG_exc, ARG_value, ARG_tb, ARG_limit, ARG_chain, ARG_file };

#define TRACEBACK_ARGS_COMMON                                          \
    {VX_QSTR_exc, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}}, \
    {VX_QSTR_value, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},               \
    {VX_QSTR_tb, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},                  \
    {VX_QSTR_limit, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}}

static const vx_arg_t print_exception_args[] = {
    TRACEBACK_ARGS_COMMON,
    {VX_QSTR_file, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    {VX_QSTR_chain, VX_ARG_BOOL, {.u_bool = true}},
};

static const vx_arg_t format_exception_args[] = {
    TRACEBACK_ARGS_COMMON,
    {VX_QSTR_chain, VX_ARG_BOOL, {.u_bool = true}},
};

// Prints an exception; returns what printing raised, or null.
static void *print_exception_catching(const vx_print_t *print, vx_obj_t value, vx_int_t limit) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_print_exception_with_limit(print, value, limit);
        nlr_pop();
        return nullptr;
    }
    return nlr.ret_val;
}

// Prints value as an uncaught exception would be, with the traceback, cause
// and context replaced for the duration and restored afterwards, also when
// printing raises.
static void traceback_print_common(const vx_print_t *print, const vx_arg_val_t *vals) {
    vx_obj_t value = vals[ARG_value].u_obj;
    vx_obj_t tb = vals[ARG_tb].u_obj;
    if ((value == VX_OBJ_NULL) != (tb == VX_OBJ_NULL)) {
        vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("Supply both or neither of %q and %q"),
            (qstr)VX_QSTR_value, (qstr)VX_QSTR_tb);
    }
    if (value == VX_OBJ_NULL) {
        value = vals[ARG_exc].u_obj;
    }
    if (!vx_obj_is_exception_instance(value)) {
        vx_raise_TypeError(VX_ERROR_TEXT("invalid exception"));
    }
    vx_int_t limit = 0;
    bool print_tb = true;
    if (vals[ARG_limit].u_obj != vx_const_none) {
        limit = vx_obj_get_int(vals[ARG_limit].u_obj);
        print_tb = limit != 0;
    }

    vx_obj_exception_t *exc = vx_obj_exception_get_native(value);
    vx_obj_traceback_t *tb_in = exc->traceback;
    if (tb != VX_OBJ_NULL) {
        if (tb != vx_const_none && print_tb) {
            exc->traceback = VX_OBJ_TO_PTR<vx_obj_traceback_t>(vx_arg_validate_type(tb, &vx_type_traceback, VX_QSTR_tb));
        } else {
            exc->traceback = const_cast<vx_obj_traceback_t *>(&vx_const_empty_traceback_obj);
        }
    }
    vx_obj_t cause = exc->cause;
    vx_obj_t context = exc->context;
    if (!vals[ARG_chain].u_bool) {
        exc->cause = VX_OBJ_NULL;
        exc->context = VX_OBJ_NULL;
    }

    void *raised = print_exception_catching(print, value, limit);
    exc->traceback = tb_in;
    exc->cause = cause;
    exc->context = context;
    if (raised != nullptr) {
        nlr_jump(raised);
    }
}

// Writes printed text to a stream through its write method.
static void traceback_stream_strn(void *data, const char *str, size_t len) {
    vx_obj_t dest[3];
    vx_load_method(reinterpret_cast<vx_obj_t>(data), VX_QSTR_write, dest);
    dest[2] = vx_obj_new_str(str, len);
    vx_call_method_n_kw(1, 0, dest);
}

static vx_obj_t traceback_print_exception(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t parsed[VX_ARRAY_SIZE(print_exception_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(print_exception_args), print_exception_args, parsed);
    // Reordered so that chain sits where format_exception has it.
    vx_arg_val_t vals[ARG_file + 1] = {parsed[0], parsed[1], parsed[2], parsed[3], parsed[5], parsed[4]};
    vx_obj_t file = vals[ARG_file].u_obj;
    vx_print_t stream_print = {reinterpret_cast<void *>(file), traceback_stream_strn};
    const vx_print_t *print = &vx_plat_print;
    if (file != vx_const_none) {
        if (vx_proto_get(0, file) == nullptr) {
            vx_raise_OSError_msg(VX_ERROR_TEXT("stream operation not supported"));
        }
        print = &stream_print;
    }
    traceback_print_common(print, vals);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(traceback_print_exception_obj, 1, traceback_print_exception);

// format_exception: a list holding one string with the whole text.
static vx_obj_t traceback_format_exception(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    vx_arg_val_t vals[VX_ARRAY_SIZE(format_exception_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(format_exception_args), format_exception_args, vals);
    vstr_t vstr;
    vx_print_t print;
    vstr_init_print(&vstr, 0, &print);
    traceback_print_common(&print, vals);
    vx_obj_t text = vx_obj_new_str_from_vstr(&vstr);
    return vx_obj_new_list(1, &text);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(traceback_format_exception_obj, 1, traceback_format_exception);

static const vx_rom_map_elem_t traceback_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_traceback)},
    {VX_ROM_QSTR(VX_QSTR_format_exception), VX_ROM_PTR(&traceback_format_exception_obj)},
    {VX_ROM_QSTR(VX_QSTR_print_exception), VX_ROM_PTR(&traceback_print_exception_obj)},
};
static VX_DEFINE_CONST_DICT(traceback_module_globals, traceback_module_globals_table);

const vx_obj_module_t vx_module_traceback = {{&vx_type_module},
    const_cast<vx_obj_dict_t *>(&traceback_module_globals)};

VX_REGISTER_MODULE(VX_QSTR_traceback, vx_module_traceback);
