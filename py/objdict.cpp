// Dictionaries over maps.
#include "py/obj.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

void vx_obj_dict_init(vx_obj_dict_t *dict, size_t n_args) {
    dict->base.type = &vx_type_dict;
    vx_map_init(&dict->map, n_args);
}

vx_obj_t vx_obj_new_dict(size_t n_args) {
    vx_obj_dict_t *o = vx_obj_malloc(vx_obj_dict_t, &vx_type_dict);
    vx_map_init(&o->map, n_args);
    return VX_OBJ_FROM_PTR(o);
}

vx_obj_t vx_obj_dict_store(vx_obj_t self_in, vx_obj_t key, vx_obj_t value) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    vx_map_lookup(&self->map, key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

vx_obj_t vx_obj_dict_get(vx_obj_t self_in, vx_obj_t key) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    vx_map_elem_t *elem = vx_map_lookup(&self->map, key, VX_MAP_LOOKUP);
    if (elem == nullptr) {
        vx_raise_type_arg(&vx_type_KeyError, key);
    }
    return elem->value;
}

static void dict_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    bool first = true;
    const char *item_separator = ", ";
    const char *key_separator = ": ";
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    vx_print_str(print, "{");
    for (size_t i = 0; i < self->map.alloc; i++) {
        if (self->map.is_ordered ? i >= self->map.used : !vx_map_slot_is_filled(&self->map, i)) {
            continue;
        }
        if (!first) {
            vx_print_str(print, item_separator);
        }
        first = false;
        vx_obj_print_helper(print, self->map.table[i].key, kind);
        vx_print_str(print, key_separator);
        vx_obj_print_helper(print, self->map.table[i].value, kind);
    }
    vx_print_str(print, "}");
}

static vx_obj_t dict_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_t dict_out = vx_obj_new_dict(0);
    VX_OBJ_TO_PTR<vx_obj_dict_t>(dict_out)->base.type = type;
    return dict_out;
}

static vx_obj_t dict_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(self->map.used != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(self->map.used);
        default:
            return VX_OBJ_NULL;
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_dict, VX_QSTR_dict, TYPE_FLAG_JSON,
    vx_slot_make_new(dict_make_new),
    vx_slot_print(dict_print),
    vx_slot_unary_op(dict_unary_op));
