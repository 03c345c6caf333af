// The vectorio module: filled shapes drawn from their geometry.
#include "py/builtin.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/Circle.h"
#include "shared-bindings/vectorio/Polygon.h"
#include "shared-bindings/vectorio/Rectangle.h"

static const vx_rom_map_elem_t vectorio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_vectorio)},
    {VX_ROM_QSTR(VX_QSTR_Circle), VX_ROM_PTR(&vectorio_circle_type)},
    {VX_ROM_QSTR(VX_QSTR_Polygon), VX_ROM_PTR(&vectorio_polygon_type)},
    {VX_ROM_QSTR(VX_QSTR_Rectangle), VX_ROM_PTR(&vectorio_rectangle_type)},
};
static VX_DEFINE_CONST_DICT(vectorio_module_globals, vectorio_module_globals_table);

extern const vx_obj_module_t vectorio_module;
const vx_obj_module_t vectorio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&vectorio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_vectorio, vectorio_module);
