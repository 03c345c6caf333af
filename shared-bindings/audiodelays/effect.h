// What every effect class shares at the Python level (audiodelays,
// audiofilters, audiofreeverb): the common keyword-only constructor
// arguments, play/stop/deinit and the context manager, the playing and
// sample properties, and property helpers that check for deinit.
#pragma once

#include "py/argcheck.h"
#include "py/obj.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-module/audiodelays/effect.h"

// The common arguments, last in each constructor's table, in this order.
#define AUDIODELAYS_EFFECT_ARGS                                                     \
    {VX_QSTR_buffer_size, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 512}},            \
    {VX_QSTR_sample_rate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 8000}},           \
    {VX_QSTR_bits_per_sample, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 16}},         \
    {VX_QSTR_samples_signed, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},      \
    {VX_QSTR_channel_count, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1}}
#define AUDIODELAYS_EFFECT_ARG_COUNT 5

struct audiodelays_effect_args_t {
    uint32_t buffer_size;
    uint32_t sample_rate;
    uint8_t bits_per_sample;
    bool samples_signed;
    uint8_t channel_count;
};

// The five common values from args (the first of them), checked: channel
// count 1-2, sample rate at least 1, (with signed16: signed samples and 16
// bits), 8 or 16 bits, and a buffer of at least one frame.
void audiodelays_effect_parse_args(const vx_arg_val_t *args, bool signed16, audiodelays_effect_args_t *out);

extern const vx_obj_fun_builtin_var_t audiodelays_effect_play_obj;
extern const vx_obj_fun_builtin_fixed_t audiodelays_effect_stop_obj;
extern const vx_obj_fun_builtin_fixed_t audiodelays_effect_deinit_obj;
extern const vx_obj_fun_builtin_var_t audiodelays_effect___exit___obj;
extern const vx_obj_property_t audiodelays_effect_playing_obj;

#define AUDIODELAYS_EFFECT_LOCALS                                                      \
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&audiodelays_effect_deinit_obj)},       \
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&audiosample_enter_obj)},            \
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&audiodelays_effect___exit___obj)},   \
    {VX_ROM_QSTR(VX_QSTR_play), VX_ROM_PTR(&audiodelays_effect_play_obj)},           \
    {VX_ROM_QSTR(VX_QSTR_stop), VX_ROM_PTR(&audiodelays_effect_stop_obj)},           \
    {VX_ROM_QSTR(VX_QSTR_playing), VX_ROM_PTR(&audiodelays_effect_playing_obj)},     \
    AUDIOSAMPLE_FIELDS_LOCALS

// The effect record of a live effect object; raises the deinitialised error.
audiodelays_effect_t *audiodelays_live_effect(vx_obj_t self_in);

// A read/write property of an effect of type obj_type: get_expr and set_stmt
// see `self` (and `value`), after the deinit check.
#define AUDIODELAYS_PROPERTY(prefix, name, obj_type, get_expr, set_stmt)                                   \
    static vx_obj_t prefix##_get_##name(vx_obj_t self_in) {                                               \
        obj_type *self = reinterpret_cast<obj_type *>(audiodelays_live_effect(self_in));                  \
        (void)self;                                                                                        \
        return get_expr;                                                                                   \
    }                                                                                                      \
    static VX_DEFINE_CONST_FUN_OBJ_1(prefix##_get_##name##_obj, prefix##_get_##name);                     \
    static vx_obj_t prefix##_set_##name(vx_obj_t self_in, vx_obj_t value) {                               \
        obj_type *self = reinterpret_cast<obj_type *>(audiodelays_live_effect(self_in));                  \
        (void)self;                                                                                        \
        set_stmt;                                                                                          \
        return vx_const_none;                                                                              \
    }                                                                                                      \
    static VX_DEFINE_CONST_FUN_OBJ_2(prefix##_set_##name##_obj, prefix##_set_##name);                     \
    static const vx_obj_property_t prefix##_##name##_obj = {{&vx_type_property},                          \
        {VX_ROM_PTR(&prefix##_get_##name##_obj), VX_ROM_PTR(&prefix##_set_##name##_obj), vx_const_none}}

// A read-only one.
#define AUDIODELAYS_GETTER(prefix, name, obj_type, get_expr)                                               \
    static vx_obj_t prefix##_get_##name(vx_obj_t self_in) {                                               \
        obj_type *self = reinterpret_cast<obj_type *>(audiodelays_live_effect(self_in));                  \
        (void)self;                                                                                        \
        return get_expr;                                                                                   \
    }                                                                                                      \
    static VX_DEFINE_CONST_FUN_OBJ_1(prefix##_get_##name##_obj, prefix##_get_##name);                     \
    static const vx_obj_property_t prefix##_##name##_obj = {                                              \
        {&vx_type_property}, {VX_ROM_PTR(&prefix##_get_##name##_obj), vx_const_none, vx_const_none}}

// A block input held in self->field.
#define AUDIODELAYS_SLOT_PROPERTY(prefix, field, obj_type)                                                \
    AUDIODELAYS_PROPERTY(prefix, field, obj_type, self->field.obj,                                        \
        synthio_block_assign_slot(value, &self->field, VX_QSTR_##field))

// The default for a block argument given as None or left out.
vx_obj_t audiodelays_arg_or(vx_obj_t arg, vx_float_t default_value);
