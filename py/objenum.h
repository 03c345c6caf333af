// Enumeration classes of native modules (supervisor.RunReason,
// microcontroller.ResetReason, ...): each member is a constant object that
// prints as module, class and member joined by dots.
#pragma once

#include "py/obj.h"

struct vx_obj_enum_t {
    vx_obj_base_t base;
    int16_t value;
    uint16_t module;  // qstr
    uint16_t name;    // qstr
};

// The shared printer (module.Class.MEMBER); types of enumeration classes
// give it as their print slot.
void vx_obj_enum_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind);

// The member of type whose value is value, from the class's own table; null
// when there is none.
vx_obj_t vx_obj_enum_find(const vx_obj_type_t *type, int value);
// The value of obj, which must be a member of type; otherwise ValueError
// "Invalid <arg_name>".
int vx_obj_enum_value(vx_obj_t obj, const vx_obj_type_t *type, qstr arg_name);

// A member: module and member are interned-string constants (VX_QSTR_...).
#define VX_DEFINE_ENUM_MEMBER(sym, type, module_q, member_q, val) \
    const vx_obj_enum_t sym = {{&type}, (int16_t)(val), module_q, member_q}
