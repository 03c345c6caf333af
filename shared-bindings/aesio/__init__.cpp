// The aesio module table.
#include "shared-bindings/aesio/__init__.h"

#include "py/builtin.h"
#include "py/objattrtuple.h"
#include "py/runtime.h"

// Builds the constant tables behind the aesio module: the globals dictionary ties names to the AES
// type, the mode numbers and the sizes, and the module object registered at the end points at that
// dictionary.
static const vx_rom_tuple_t<3> aesio_key_size_obj = {
    {&vx_type_tuple}, 3, {VX_ROM_INT(16), VX_ROM_INT(24), VX_ROM_INT(32)}};

// The mode entries take their values from aesio_mode_t, so a script passes the same numbers that
// validate_mode accepts.
static const vx_rom_map_elem_t aesio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_aesio)},
    {VX_ROM_QSTR(VX_QSTR_AES), VX_ROM_PTR(&aesio_aes_type)},
    {VX_ROM_QSTR(VX_QSTR_MODE_ECB), VX_ROM_INT(AES_MODE_ECB)},
    {VX_ROM_QSTR(VX_QSTR_MODE_CBC), VX_ROM_INT(AES_MODE_CBC)},
    {VX_ROM_QSTR(VX_QSTR_MODE_CTR), VX_ROM_INT(AES_MODE_CTR)},
    {VX_ROM_QSTR(VX_QSTR_block_size), VX_ROM_INT(16)},
    {VX_ROM_QSTR(VX_QSTR_key_size), VX_ROM_PTR(&aesio_key_size_obj)},
};
static VX_DEFINE_CONST_DICT(aesio_module_globals, aesio_module_globals_table);

const vx_obj_module_t aesio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&aesio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_aesio, aesio_module);
