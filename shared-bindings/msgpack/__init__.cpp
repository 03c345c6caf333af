// The msgpack module: pack(obj, stream, *, default=None) and
// unpack(stream, *, ext_hook=None, use_list=True).
#include "shared-bindings/msgpack/__init__.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/msgpack/ExtType.h"

// A callback argument: None (no callback) or a function or bound method.
static vx_obj_t callback_or_null(vx_obj_t fn, vx_rom_error_text_t error) {
    // Null is how the common_hal functions are told that there is no callback, so None must not be
    // passed on to them.
    if (fn == vx_const_none) {
        return VX_OBJ_NULL;
    }
    // The test goes by the type's name, not by whether the object can be called. A lambda or a
    // method taken from an instance passes, while a class is refused even though calling it would
    // work.
    qstr type_name = vx_obj_get_type(fn)->name;
    if (type_name != VX_QSTR_function && type_name != VX_QSTR_bound_method) {
        vx_raise_ValueError(error);
    }
    return fn;
}

// Checks the callback and the stream before any packing starts, so a bad argument is reported with
// nothing yet written to the stream.
static vx_obj_t msgpack_pack(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_obj, ARG_stream, ARG_default };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_obj, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_stream, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_default, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t handler = callback_or_null(args[ARG_default].u_obj, VX_ERROR_TEXT("default is not a function"));
    // Called for its check alone: it raises when the object does not support writing, and its
    // result is not used.
    vx_get_stream_raise(args[ARG_stream].u_obj, VX_STREAM_OP_WRITE);
    common_hal_msgpack_pack(args[ARG_obj].u_obj, args[ARG_stream].u_obj, handler);
    return vx_const_none;
}
// The 0 is the minimum number of positional arguments, so obj and stream may also be given by
// keyword. Their presence is enforced by VX_ARG_REQUIRED during parsing instead.
static VX_DEFINE_CONST_FUN_OBJ_KW(msgpack_pack_obj, 0, msgpack_pack);

// Mirrors msgpack_pack: the hook and the stream are checked first, then the native reader does the
// work and its result is returned as it is. With no options given, the hook is null and arrays
// become lists.
static vx_obj_t msgpack_unpack(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_stream, ARG_ext_hook, ARG_use_list };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_stream, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_ext_hook, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_use_list, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t hook = callback_or_null(args[ARG_ext_hook].u_obj, VX_ERROR_TEXT("ext_hook is not a function"));
    // Unpacking needs a stream that can be read, where packing needs one that can be written; an
    // object offering just the other direction is refused before anything is read.
    vx_get_stream_raise(args[ARG_stream].u_obj, VX_STREAM_OP_READ);
    return common_hal_msgpack_unpack(args[ARG_stream].u_obj, hook, args[ARG_use_list].u_bool);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(msgpack_unpack_obj, 0, msgpack_unpack);

static const vx_rom_map_elem_t msgpack_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_msgpack)},
    {VX_ROM_QSTR(VX_QSTR_ExtType), VX_ROM_PTR(&mod_msgpack_exttype_type)},
    {VX_ROM_QSTR(VX_QSTR_pack), VX_ROM_PTR(&msgpack_pack_obj)},
    {VX_ROM_QSTR(VX_QSTR_unpack), VX_ROM_PTR(&msgpack_unpack_obj)},
};
static VX_DEFINE_CONST_DICT(msgpack_module_globals, msgpack_module_globals_table);

// The cast is needed because the module structure holds a pointer to a non-const dict. The dict
// itself is constant, so nothing may write through that pointer.
const vx_obj_module_t msgpack_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&msgpack_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_msgpack, msgpack_module);
