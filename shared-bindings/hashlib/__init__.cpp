// The hashlib module: new(name, data=None) for "sha1" and "sha256".
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/hashlib/Hash.h"

// Creates Hash objects for Python: the name picks the algorithm, and optional first data is hashed
// before the object is returned. Later data and the digest go through the methods of the Hash
// type.
static vx_obj_t hashlib_new(size_t n_args, const vx_obj_t *args) {
    if (!vx_obj_is_str(args[0])) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_name, VX_QSTR_str,
            (qstr)vx_obj_get_type(args[0])->name);
    }
    hashlib_hash_obj_t *self = vx_obj_malloc(hashlib_hash_obj_t, &hashlib_hash_type);
    // An unknown name and a failed set-up in the crypto library both return false, so both end in
    // this ValueError.
    if (!common_hal_hashlib_new(self, vx_obj_str_get_str(args[0]))) {
        vx_raise_ValueError(VX_ERROR_TEXT("Unsupported hash algorithm"));
    }
    // None counts as no data. Otherwise new("sha1", b"abc") gives the same state as new("sha1")
    // followed by update(b"abc").
    if (n_args > 1 && args[1] != vx_const_none) {
        vx_buffer_info_t info;
        vx_get_buffer_raise(args[1], &info, VX_BUFFER_READ);
        common_hal_hashlib_hash_update(self, static_cast<const uint8_t *>(info.buf), info.len);
    }
    return VX_OBJ_FROM_PTR(self);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hashlib_new_obj, 1, 2, hashlib_new);

static const vx_rom_map_elem_t hashlib_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_hashlib)},
    {VX_ROM_QSTR(VX_QSTR_new), VX_ROM_PTR(&hashlib_new_obj)},
};
static VX_DEFINE_CONST_DICT(hashlib_module_globals, hashlib_module_globals_table);

// Gives the const module object external linkage, which C++ would otherwise deny it.
extern const vx_obj_module_t hashlib_module;
const vx_obj_module_t hashlib_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&hashlib_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_hashlib, hashlib_module);
