// The collections module: deque, namedtuple and OrderedDict.
#include "py/builtin.h"
#include "py/objdict.h"
#include "py/objnamedtuple.h"
#include "py/runtime.h"

// Maps attribute names to objects in a constant table, wraps it as a dict, and hands that to the
// module object as its globals.
static const vx_rom_map_elem_t collections_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_collections)},
    {VX_ROM_QSTR(VX_QSTR_deque), VX_ROM_PTR(&vx_type_deque)},
    {VX_ROM_QSTR(VX_QSTR_namedtuple), VX_ROM_PTR(&vx_collections_namedtuple_obj)},
    {VX_ROM_QSTR(VX_QSTR_OrderedDict), VX_ROM_PTR(&vx_type_ordereddict)},
};
static VX_DEFINE_CONST_DICT(collections_module_globals, collections_module_globals_table);

// The cast drops const only to match the initializer's pointer type; the dict remains a constant
// object, so nothing may write through this pointer.
const vx_obj_module_t vx_module_collections = {{&vx_type_module},
    const_cast<vx_obj_dict_t *>(&collections_module_globals)};
VX_REGISTER_EXTENSIBLE_MODULE(VX_QSTR_collections, vx_module_collections);
