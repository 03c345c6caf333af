// The io module: open, the in-memory streams StringIO and BytesIO, and the
// two file types that open returns (FileIO for binary modes, TextIOWrapper
// for text).
#include "py/builtin.h"
#include "py/objstringio.h"
#include "py/runtime.h"

// The file types come with the filesystem layer; builds without one have
// stand-ins of the same names (extmod/vfs_fallback.cpp).
extern const vx_obj_type_t vx_type_vfs_fat_fileio;
extern const vx_obj_type_t vx_type_vfs_fat_textio;

static const vx_rom_map_elem_t io_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_io)},
    {VX_ROM_QSTR(VX_QSTR_open), VX_ROM_PTR(&vx_builtin_open_obj)},
    {VX_ROM_QSTR(VX_QSTR_StringIO), VX_ROM_PTR(&vx_type_stringio)},
    {VX_ROM_QSTR(VX_QSTR_BytesIO), VX_ROM_PTR(&vx_type_bytesio)},
    {VX_ROM_QSTR(VX_QSTR_FileIO), VX_ROM_PTR(&vx_type_vfs_fat_fileio)},
    {VX_ROM_QSTR(VX_QSTR_TextIOWrapper), VX_ROM_PTR(&vx_type_vfs_fat_textio)},
};
static VX_DEFINE_CONST_DICT(io_module_globals, io_module_globals_table);

const vx_obj_module_t vx_module_io = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&io_module_globals)};
VX_REGISTER_EXTENSIBLE_MODULE(VX_QSTR_io, vx_module_io);
