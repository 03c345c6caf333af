// aesio.AES(key, mode=MODE_ECB, IV=None, counter=None, segment_size=8):
// argument checks, rekey, the mode property and the in-place transforms.
#include <cstring>

#include "shared-bindings/aesio/__init__.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"

// The key's bytes: a readable buffer of 16, 24 or 32 bytes.
static const uint8_t *key_bytes(vx_obj_t key, size_t *len) {
    // No copy is made here: the pointer returned is the one the buffer lookup gave, so callers
    // must use it while the key object still holds its storage.
    vx_buffer_info_t info;
    vx_get_buffer_raise(key, &info, VX_BUFFER_READ);
    // The length is settled before *len is written, and rekey relies on it to choose the key
    // schedule: 24 bytes, for example, are 6 key words and 12 rounds.
    if (info.len != 16 && info.len != 24 && info.len != 32) {
        vx_raise_ValueError(VX_ERROR_TEXT("Key must be 16, 24, or 32 bytes long"));
    }
    *len = info.len;
    return static_cast<const uint8_t *>(info.buf);
}

// The IV's 16 bytes, or null for None. Anything else must be a readable
// buffer: a wrong object is an error, not a zero IV.
static const uint8_t *iv_bytes(vx_obj_t iv) {
    // The null goes on to common_hal_aesio_aes_rekey, which takes it as a request for a chaining
    // block of zeros.
    if (iv == vx_const_none) {
        return nullptr;
    }
    vx_buffer_info_t info;
    vx_get_buffer_raise(iv, &info, VX_BUFFER_READ);
    // Rekey receives only a pointer for the IV, with no length, so a shorter buffer has to be
    // refused here or it would be read past its end.
    vx_arg_validate_length(info.len, 16, VX_QSTR_IV);
    return static_cast<const uint8_t *>(info.buf);
}

// Compares the full-width integer before narrowing it. The enum is stored in a uint8_t, so 257
// cast first would turn into 1 and pass as ECB. The constructor and the mode setter both come
// through here.
static aesio_mode_t validate_mode(vx_int_t mode) {
    if (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CTR) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("Requested AES mode is unsupported"));
    }
    return (aesio_mode_t)mode;
}

// Every check that can refuse an argument runs before the object is allocated, so a bad key, mode,
// IV or counter never leaves a half-built AES object behind.
static vx_obj_t aesio_aes_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    // These indexes must stay in the order of allowed_args, because the parser fills args by table
    // position.
    enum { ARG_key, ARG_mode, ARG_IV, ARG_counter, ARG_segment_size };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_key, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mode, VX_ARG_INT, {.u_int = AES_MODE_ECB}},
        {VX_QSTR_IV, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_counter, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_segment_size, VX_ARG_INT, {.u_int = 8}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    size_t key_len;
    const uint8_t *key = key_bytes(args[ARG_key].u_obj, &key_len);
    aesio_mode_t mode = validate_mode(args[ARG_mode].u_int);
    const uint8_t *iv = iv_bytes(args[ARG_IV].u_obj);
    // The counter block is the IV: a counter given apart would be ignored
    // and the data enciphered with another keystream than asked for.
    if (args[ARG_counter].u_obj != vx_const_none) {
        vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("%q not supported; give the initial counter block as %q"),
            VX_QSTR_counter, VX_QSTR_IV);
    }
    aesio_aes_obj_t *self = vx_obj_malloc(aesio_aes_obj_t, &aesio_aes_type);
    // Rekey fills ctx and the next call fills mode; both are needed before the object is handed to
    // the script.
    common_hal_aesio_aes_rekey(self, key, key_len, iv);
    common_hal_aesio_aes_set_mode(self, mode);
    return VX_OBJ_FROM_PTR(self);
}

// rekey(key, IV=None): a new key and chaining block; the mode stays.
static vx_obj_t aesio_aes_rekey(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_key, ARG_IV };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_key, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_IV, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // pos_args[0] is the object itself and is skipped. The subtraction cannot wrap, as the
    // function object below demands at least one positional argument.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    aesio_aes_obj_t *self = VX_OBJ_TO_PTR<aesio_aes_obj_t>(pos_args[0]);
    size_t key_len;
    const uint8_t *key = key_bytes(args[ARG_key].u_obj, &key_len);
    // Key and IV are both checked before the context is touched, so a bad IV raises with the old
    // key and chaining block still in force.
    const uint8_t *iv = iv_bytes(args[ARG_IV].u_obj);
    // Leaving out the IV resets the chaining block to zeros; it does not carry the previous one
    // over to the new key.
    common_hal_aesio_aes_rekey(self, key, key_len, iv);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(aesio_aes_rekey_obj, 1, aesio_aes_rekey);

// The checks common to both directions; copies src into dest, which is then
// transformed in place. Returns dest's bytes.
static uint8_t *prepare(aesio_aes_obj_t *self, vx_obj_t src, vx_obj_t dest, size_t *len) {
    // Each check raises before the copy, so a refused call leaves dest as it was. The mode is read
    // at call time, so a change through the mode property alters which lengths pass.
    vx_buffer_info_t src_info;
    vx_get_buffer_raise(src, &src_info, VX_BUFFER_READ);
    vx_buffer_info_t dest_info;
    vx_get_buffer_raise(dest, &dest_info, VX_BUFFER_WRITE);
    if (src_info.len != dest_info.len) {
        vx_raise_ValueError(VX_ERROR_TEXT("Source and destination buffers must be the same length"));
    }
    // Exactly one block: lengths 0 and 32 are both refused.
    if (self->mode == AES_MODE_ECB && src_info.len != 16) {
        vx_raise_ValueError(VX_ERROR_TEXT("ECB only operates on 16 bytes at a time"));
    }
    // Zero passes here, as does 32, while 20 is refused because it leaves a remainder of 4. CTR
    // has no length rule of its own.
    if (self->mode == AES_MODE_CBC && src_info.len % 16 != 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("CBC blocks must be multiples of 16 bytes"));
    }
    // An empty buffer may come with a null pointer, which memmove must not be given even for zero
    // bytes.
    if (src_info.len != 0) {
        // Source and destination may overlap or be the same buffer, which memcpy would not allow.
        memmove(dest_info.buf, src_info.buf, src_info.len);
    }
    *len = dest_info.len;
    return static_cast<uint8_t *>(dest_info.buf);
}

// The plain bytes are first copied to dest by prepare and then enciphered there, so src is left
// unchanged unless it shares memory with dest.
static vx_obj_t aesio_aes_encrypt_into(vx_obj_t self_in, vx_obj_t src, vx_obj_t dest) {
    aesio_aes_obj_t *self = VX_OBJ_TO_PTR<aesio_aes_obj_t>(self_in);
    size_t len;
    uint8_t *buf = prepare(self, src, dest, &len);
    common_hal_aesio_aes_encrypt(self, buf, len);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(aesio_aes_encrypt_into_obj, aesio_aes_encrypt_into);

// Mirrors encrypt_into, with the same length rules and the same copy before the in-place
// transform.
static vx_obj_t aesio_aes_decrypt_into(vx_obj_t self_in, vx_obj_t src, vx_obj_t dest) {
    aesio_aes_obj_t *self = VX_OBJ_TO_PTR<aesio_aes_obj_t>(self_in);
    size_t len;
    uint8_t *buf = prepare(self, src, dest, &len);
    common_hal_aesio_aes_decrypt(self, buf, len);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(aesio_aes_decrypt_into_obj, aesio_aes_decrypt_into);

static vx_obj_t aesio_aes_get_mode(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(VX_OBJ_TO_PTR<aesio_aes_obj_t>(self_in)->mode);
}
static VX_DEFINE_CONST_FUN_OBJ_1(aesio_aes_get_mode_obj, aesio_aes_get_mode);

// Changes only the mode: the key and the chaining block stay.
static vx_obj_t aesio_aes_set_mode(vx_obj_t self_in, vx_obj_t mode) {
    // An unsupported number raises inside validate_mode, before the setter is called, so the old
    // mode remains.
    common_hal_aesio_aes_set_mode(VX_OBJ_TO_PTR<aesio_aes_obj_t>(self_in), validate_mode(vx_obj_get_int(mode)));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(aesio_aes_set_mode_obj, aesio_aes_set_mode);

// The three slots are getter, setter and deleter; None in the last means the property cannot be
// deleted.
static const vx_obj_property_t aesio_aes_mode_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&aesio_aes_get_mode_obj), VX_ROM_PTR(&aesio_aes_set_mode_obj), vx_const_none}};

static const vx_rom_map_elem_t aesio_aes_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_encrypt_into), VX_ROM_PTR(&aesio_aes_encrypt_into_obj)},
    {VX_ROM_QSTR(VX_QSTR_decrypt_into), VX_ROM_PTR(&aesio_aes_decrypt_into_obj)},
    {VX_ROM_QSTR(VX_QSTR_rekey), VX_ROM_PTR(&aesio_aes_rekey_obj)},
    {VX_ROM_QSTR(VX_QSTR_mode), VX_ROM_PTR(&aesio_aes_mode_obj)},
};
static VX_DEFINE_CONST_DICT(aesio_aes_locals_dict, aesio_aes_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(aesio_aes_type, VX_QSTR_AES, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(aesio_aes_make_new),
    vx_slot_locals_dict(&aesio_aes_locals_dict));
