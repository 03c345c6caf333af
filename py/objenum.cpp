// Enumeration classes of native modules.
#include "py/objenum.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "py/vxprint.h"

void vx_obj_enum_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    (void)kind;
    const vx_obj_enum_t *self = VX_OBJ_TO_PTR<const vx_obj_enum_t>(self_in);
    vx_printf(print, "%q.%q.%q", (qstr)self->module, (qstr)self->base.type->name, (qstr)self->name);
}

vx_obj_t vx_obj_enum_find(const vx_obj_type_t *type, int value) {
    const vx_obj_dict_t *locals = static_cast<const vx_obj_dict_t *>(VX_OBJ_TYPE_GET_SLOT_OR_NULL(type, locals_dict));
    if (locals == nullptr) {
        return VX_OBJ_NULL;
    }
    const vx_map_t *map = &locals->map;
    for (size_t i = 0; i < map->alloc; i++) {
        vx_obj_t v = map->table[i].value;
        if (vx_obj_is_obj(v) && vx_obj_get_type(v) == type && VX_OBJ_TO_PTR<const vx_obj_enum_t>(v)->value == value) {
            return v;
        }
    }
    return VX_OBJ_NULL;
}

int vx_obj_enum_value(vx_obj_t obj, const vx_obj_type_t *type, qstr arg_name) {
    if (!vx_obj_is_obj(obj) || vx_obj_get_type(obj) != type) {
        vx_arg_error_invalid(arg_name);
    }
    return VX_OBJ_TO_PTR<const vx_obj_enum_t>(obj)->value;
}
