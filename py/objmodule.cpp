// Module objects: a namespace dictionary with a name.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/vxprint.h"

static void module_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_module_t *self = VX_OBJ_TO_PTR<vx_obj_module_t>(self_in);
    vx_map_elem_t *elem = vx_map_lookup(&self->globals->map, VX_OBJ_NEW_QSTR(VX_QSTR___name__), VX_MAP_LOOKUP);
    const char *name = elem ? vx_obj_str_get_str(elem->value) : "?";
    vx_printf(print, "<module '%s'>", name);
}

// Attribute lookup in the module's namespace.
static void module_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    vx_obj_module_t *self = VX_OBJ_TO_PTR<vx_obj_module_t>(self_in);
    if (dest[0] == VX_OBJ_NULL) {
        vx_map_elem_t *elem = vx_map_lookup(&self->globals->map, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP);
        if (elem != nullptr) {
            dest[0] = elem->value;
        }
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_module, VX_QSTR_module, 0,
    vx_slot_print(module_print),
    vx_slot_attr(module_attr));
