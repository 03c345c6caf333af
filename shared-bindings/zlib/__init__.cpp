// The zlib module: decompress(data, wbits=0, bufsize=...).
#include "shared-bindings/zlib/__init__.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"

// The third argument (an output size hint) is accepted and not needed.
static vx_obj_t zlib_decompress(size_t n_args, const vx_obj_t *args) {
    vx_buffer_info_t info;
    // Raises unless the argument offers a readable buffer, so info is valid below. The data is
    // passed on from the caller's memory without a copy here.
    vx_get_buffer_raise(args[0], &info, VX_BUFFER_READ);
    // args[1] exists only when two or more arguments were given. decompress(data) therefore passes
    // 0, which selects zlib framing, while a negative value such as -15 selects raw DEFLATE.
    vx_int_t wbits = n_args > 1 ? vx_obj_get_int_truncated(args[1]) : 0;
    return common_hal_zlib_decompress(info.buf, info.len, wbits);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zlib_decompress_obj, 1, 3, zlib_decompress);

static const vx_rom_map_elem_t zlib_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_zlib)},
    {VX_ROM_QSTR(VX_QSTR_decompress), VX_ROM_PTR(&zlib_decompress_obj)},
};
static VX_DEFINE_CONST_DICT(zlib_module_globals, zlib_module_globals_table);

const vx_obj_module_t zlib_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&zlib_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_zlib, zlib_module);
