// The synthio module: its types, the Envelope record, the EnvelopeState
// members and the note-number helpers.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/vxprint.h"
#include "shared-module/synthio/__init__.h"

extern const vx_obj_module_t synthio_module;
// Envelope: a named tuple of attack_time, decay_time, release_time,
// attack_level, sustain_level.
extern const vx_obj_type_t synthio_envelope_type;
extern const vx_obj_type_t synthio_envelope_state_type;
extern const vx_obj_type_t synthio_filter_mode_type;
extern const vx_obj_type_t synthio_math_operation_type;
// synthio.from_file(file, *, sample_rate=11025, waveform=None, envelope=None)
extern const vx_obj_fun_builtin_var_t synthio_from_file_obj;

// A member of one of synthio's enumeration classes (FilterMode,
// MathOperation): printed as module, class and member joined by dots.
struct synthio_enum_obj_t {
    vx_obj_base_t base;
    uint8_t value;
    uint16_t name;
};
void synthio_enum_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind);

// A property's getter, setter and record in one go: the getter returns
// get_expr with `self` the object; the setter runs set_stmt with `self` and
// `value`.
#define SYNTHIO_PROPERTY(prefix, name, obj_type, get_expr, set_stmt)                                       \
    static vx_obj_t prefix##_get_##name(vx_obj_t self_in) {                                               \
        obj_type *self = VX_OBJ_TO_PTR<obj_type>(self_in);                                                 \
        (void)self;                                                                                        \
        return get_expr;                                                                                   \
    }                                                                                                      \
    static VX_DEFINE_CONST_FUN_OBJ_1(prefix##_get_##name##_obj, prefix##_get_##name);                     \
    static vx_obj_t prefix##_set_##name(vx_obj_t self_in, vx_obj_t value) {                               \
        obj_type *self = VX_OBJ_TO_PTR<obj_type>(self_in);                                                 \
        (void)self;                                                                                        \
        set_stmt;                                                                                          \
        return vx_const_none;                                                                              \
    }                                                                                                      \
    static VX_DEFINE_CONST_FUN_OBJ_2(prefix##_set_##name##_obj, prefix##_set_##name);                     \
    static const vx_obj_property_t prefix##_##name##_obj = {{&vx_type_property},                          \
        {VX_ROM_PTR(&prefix##_get_##name##_obj), VX_ROM_PTR(&prefix##_set_##name##_obj), vx_const_none}}

// A read-only property.
#define SYNTHIO_GETTER(prefix, name, obj_type, get_expr)                                                   \
    static vx_obj_t prefix##_get_##name(vx_obj_t self_in) {                                               \
        obj_type *self = VX_OBJ_TO_PTR<obj_type>(self_in);                                                 \
        (void)self;                                                                                        \
        return get_expr;                                                                                   \
    }                                                                                                      \
    static VX_DEFINE_CONST_FUN_OBJ_1(prefix##_get_##name##_obj, prefix##_get_##name);                     \
    static const vx_obj_property_t prefix##_##name##_obj = {                                              \
        {&vx_type_property}, {VX_ROM_PTR(&prefix##_get_##name##_obj), vx_const_none, vx_const_none}}

// The EnvelopeState member of a state.
vx_obj_t synthio_envelope_state_obj(envelope_state_e state);
