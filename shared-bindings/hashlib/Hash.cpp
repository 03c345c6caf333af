// hashlib.Hash: update(data), digest() and digest_size.
#include "shared-bindings/hashlib/Hash.h"

#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Lets Python feed bytes to a running hash and read its digest. Each wrapper unpacks the object
// and leaves the hashing to the common_hal functions, with the running state kept in the object
// between calls. Data may come in pieces: update(b"ab") then update(b"c") hashes the same as
// update(b"abc").
static vx_obj_t hashlib_hash_update(vx_obj_t self_in, vx_obj_t data) {
    vx_buffer_info_t info;
    vx_get_buffer_raise(data, &info, VX_BUFFER_READ);
    common_hal_hashlib_hash_update(VX_OBJ_TO_PTR<hashlib_hash_obj_t>(self_in), static_cast<const uint8_t *>(info.buf),
        info.len);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(hashlib_hash_update_obj, hashlib_hash_update);

static vx_obj_t hashlib_hash_digest(vx_obj_t self_in) {
    hashlib_hash_obj_t *self = VX_OBJ_TO_PTR<hashlib_hash_obj_t>(self_in);
    // Sized for the largest PSA hash, so either algorithm fits; just the first size bytes are
    // returned, 20 for SHA-1 and 32 for SHA-256.
    uint8_t digest[PSA_HASH_MAX_SIZE];
    size_t size = common_hal_hashlib_hash_get_digest_size(self);
    common_hal_hashlib_hash_digest(self, digest, sizeof(digest));
    return vx_obj_new_bytes(digest, size);
}
static VX_DEFINE_CONST_FUN_OBJ_1(hashlib_hash_digest_obj, hashlib_hash_digest);

static vx_obj_t hashlib_hash_get_digest_size(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_hashlib_hash_get_digest_size(VX_OBJ_TO_PTR<hashlib_hash_obj_t>(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(hashlib_hash_get_digest_size_obj, hashlib_hash_get_digest_size);

// Getter alone: the setter and deleter places hold None, which makes digest_size read-only.
static const vx_obj_property_t hashlib_hash_digest_size_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&hashlib_hash_get_digest_size_obj), vx_const_none, vx_const_none}};

static const vx_rom_map_elem_t hashlib_hash_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_digest_size), VX_ROM_PTR(&hashlib_hash_digest_size_obj)},
    {VX_ROM_QSTR(VX_QSTR_update), VX_ROM_PTR(&hashlib_hash_update_obj)},
    {VX_ROM_QSTR(VX_QSTR_digest), VX_ROM_PTR(&hashlib_hash_digest_obj)},
};
static VX_DEFINE_CONST_DICT(hashlib_hash_locals_dict, hashlib_hash_locals_dict_table);

// There is no make_new slot, so Python code gets its Hash objects from hashlib.new().
VX_DEFINE_CONST_OBJ_TYPE(hashlib_hash_type, VX_QSTR_Hash, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_locals_dict(&hashlib_hash_locals_dict));
