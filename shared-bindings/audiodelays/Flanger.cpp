// audiodelays.Flanger(*, max_delay_ms=10, min_delay_ms=1.0, rate=0.5,
// depth=0.5, feedback=0.5, mix=0.5, invert=False, <common arguments>):
// argument checking, the properties and the type record.
#include "shared-module/audiodelays/Flanger.h"

#include "py/runtime.h"
#include "shared-bindings/audiodelays/effect.h"

// Builds a flanger effect and exposes its settings to Python. The constructor parses the
// arguments, checks the common ones, checks the delay limit against a much lower ceiling than the
// chorus and echo use, and then constructs the object. Afterwards the sweep settings are changed
// through slot properties, invert is a plain flag, and lfo_value lets a script watch the sweep
// without being able to set it.
static vx_obj_t audiodelays_flanger_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                             const vx_obj_t *all_args) {
    // Seven flanger arguments precede the common block, so ARG_common is 7 and the common parser
    // starts reading at args[7].
    enum { ARG_max_delay_ms, ARG_min_delay_ms, ARG_rate, ARG_depth, ARG_feedback, ARG_mix, ARG_invert, ARG_common };
    // The float settings use VX_OBJ_NULL as a mark for "not given"; their defaults are created at
    // run time in the construct call below.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_max_delay_ms, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 10}},
        {VX_QSTR_min_delay_ms, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_rate, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_depth, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_feedback, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_invert, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    // The ceiling is 100 here, so max_delay_ms=500, which passes the range used for an echo, lies
    // outside this one.
    uint32_t max_delay_ms = audiodelays_validate_max_delay(args[ARG_max_delay_ms].u_int, 1, 100, common.sample_rate);
    audiodelays_flanger_obj_t *self = vx_obj_malloc(audiodelays_flanger_obj_t, &audiodelays_flanger_type);
    // The five settings from min_delay_ms to mix all have the same type, so the compiler will not
    // notice two of them swapped. Their order must match the construct function.
    common_hal_audiodelays_flanger_construct(self, max_delay_ms,
        audiodelays_arg_or(args[ARG_min_delay_ms].u_obj, 1.0f), audiodelays_arg_or(args[ARG_rate].u_obj, 0.5f),
        audiodelays_arg_or(args[ARG_depth].u_obj, 0.5f), audiodelays_arg_or(args[ARG_feedback].u_obj, 0.5f),
        audiodelays_arg_or(args[ARG_mix].u_obj, 0.5f), args[ARG_invert].u_bool, common.buffer_size,
        common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

AUDIODELAYS_SLOT_PROPERTY(flanger, min_delay_ms, audiodelays_flanger_obj_t);
AUDIODELAYS_SLOT_PROPERTY(flanger, rate, audiodelays_flanger_obj_t);
AUDIODELAYS_SLOT_PROPERTY(flanger, depth, audiodelays_flanger_obj_t);
AUDIODELAYS_SLOT_PROPERTY(flanger, feedback, audiodelays_flanger_obj_t);
AUDIODELAYS_SLOT_PROPERTY(flanger, mix, audiodelays_flanger_obj_t);
// Written straight to the field, with no module call: the new truth value is simply what the next
// reader of invert finds.
AUDIODELAYS_PROPERTY(flanger, invert, audiodelays_flanger_obj_t, vx_obj_new_bool(self->invert),
    self->invert = vx_obj_is_true(value));
// There is a getter only. Each read asks the module for the value and wraps it in a new float.
AUDIODELAYS_GETTER(flanger, lfo_value, audiodelays_flanger_obj_t,
    vx_obj_new_float(common_hal_audiodelays_flanger_get_lfo_value(self)));

// A property defined above is reachable from Python only once it has an entry here.
static const vx_rom_map_elem_t audiodelays_flanger_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_min_delay_ms), VX_ROM_PTR(&flanger_min_delay_ms_obj)},
    {VX_ROM_QSTR(VX_QSTR_rate), VX_ROM_PTR(&flanger_rate_obj)},
    {VX_ROM_QSTR(VX_QSTR_depth), VX_ROM_PTR(&flanger_depth_obj)},
    {VX_ROM_QSTR(VX_QSTR_feedback), VX_ROM_PTR(&flanger_feedback_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&flanger_mix_obj)},
    {VX_ROM_QSTR(VX_QSTR_invert), VX_ROM_PTR(&flanger_invert_obj)},
    {VX_ROM_QSTR(VX_QSTR_lfo_value), VX_ROM_PTR(&flanger_lfo_value_obj)},
};
static VX_DEFINE_CONST_DICT(audiodelays_flanger_locals, audiodelays_flanger_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiodelays_flanger_type, VX_QSTR_Flanger, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiodelays_flanger_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiodelays_flanger_locals));
