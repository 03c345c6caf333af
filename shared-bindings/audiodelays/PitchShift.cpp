// audiodelays.PitchShift(*, semitones=0, mix=1, window=1024, overlap=128,
// <common arguments>) and audiodelays.GranularPitchShift(*, semitones=0,
// mix=1, grain_size=1024, density=2, spread=0, <common arguments>): argument
// checking, the properties and the type records.
#include "shared-module/audiodelays/PitchShift.h"

#include "py/runtime.h"
#include "shared-bindings/audiodelays/effect.h"

// ---- PitchShift -------------------------------------------------------------------

static vx_obj_t audiodelays_pitch_shift_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                                 const vx_obj_t *all_args) {
    // Positions in this enum and in allowed_args must agree. The common arguments start at index
    // 4, where audiodelays_effect_parse_args picks them up.
    enum { ARG_semitones, ARG_mix, ARG_window, ARG_overlap, ARG_common };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_semitones, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_window, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1024}},
        {VX_QSTR_overlap, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 128}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    // The lower limit depends on the channel count, which is why the common arguments are parsed
    // first: 2 for mono, 4 for stereo.
    vx_int_t window = vx_arg_validate_int_min(args[ARG_window].u_int, 2 * common.channel_count, VX_QSTR_window);
    // The cross-fade needs at least two samples per channel (0: none).
    vx_int_t overlap = args[ARG_overlap].u_int;
    // Zero skips the check because it turns the cross-fade off. Other values need at least 4 for
    // mono or 8 for stereo. A negative overlap is not zero, so it is checked and rejected too,
    // which keeps the later cast to uint32_t from turning it into a huge number.
    if (overlap != 0) {
        vx_arg_validate_int_min(overlap, 4 * common.channel_count, VX_QSTR_overlap);
    }
    audiodelays_pitch_shift_obj_t *self = vx_obj_malloc(audiodelays_pitch_shift_obj_t, &audiodelays_pitch_shift_type);
    // Left out or None, semitones becomes 0.0 and mix 1.0. The window and overlap are already
    // checked integers and are passed by value.
    common_hal_audiodelays_pitch_shift_construct(self, audiodelays_arg_or(args[ARG_semitones].u_obj, 0.0f),
        audiodelays_arg_or(args[ARG_mix].u_obj, 1.0f), (uint32_t)window, (uint32_t)overlap, common.buffer_size,
        common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

// The setter goes through the module so that it can act on a new pitch; reading returns the stored
// object.
AUDIODELAYS_PROPERTY(pitch_shift, semitones, audiodelays_pitch_shift_obj_t, self->semitones.obj,
    common_hal_audiodelays_pitch_shift_set_semitones(self, value));
AUDIODELAYS_SLOT_PROPERTY(pitch_shift, mix, audiodelays_pitch_shift_obj_t);
// A flag with no constructor argument: it can be set only through this property, and any value is
// reduced to its truth.
AUDIODELAYS_PROPERTY(pitch_shift, freeze, audiodelays_pitch_shift_obj_t, vx_obj_new_bool(self->freeze),
    self->freeze = vx_obj_is_true(value));

// The window and overlap have no property defined here, so they are fixed by the constructor
// arguments.
static const vx_rom_map_elem_t audiodelays_pitch_shift_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_semitones), VX_ROM_PTR(&pitch_shift_semitones_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&pitch_shift_mix_obj)},
    {VX_ROM_QSTR(VX_QSTR_freeze), VX_ROM_PTR(&pitch_shift_freeze_obj)},
};
static VX_DEFINE_CONST_DICT(audiodelays_pitch_shift_locals, audiodelays_pitch_shift_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiodelays_pitch_shift_type, VX_QSTR_PitchShift, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiodelays_pitch_shift_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiodelays_pitch_shift_locals));

// ---- GranularPitchShift ----------------------------------------------------------

static vx_obj_t audiodelays_granular_pitch_shift_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                                          const vx_obj_t *all_args) {
    // Five arguments of its own put ARG_common at 5, one later than in PitchShift above. The two
    // enums are local to their functions, so equal names do not clash.
    enum { ARG_semitones, ARG_mix, ARG_grain_size, ARG_density, ARG_spread, ARG_common };
    // Spread has an integer object as its default because it is converted directly below;
    // semitones and mix rely on the VX_OBJ_NULL mark and get their floats in the construct call.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_semitones, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_grain_size, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1024}},
        {VX_QSTR_density, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 2}},
        {VX_QSTR_spread, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    // This limit is a fixed 2 and does not grow with the channel count, unlike the window of
    // PitchShift.
    vx_int_t grain_size = vx_arg_validate_int_min(args[ARG_grain_size].u_int, 2, VX_QSTR_grain_size);
    // A density of 0 is taken as 1. The range check follows the replacement, so 0 passes while -1
    // or a value above AUDIODELAYS_MAX_GRAINS raises.
    vx_int_t density = args[ARG_density].u_int == 0 ? 1 : args[ARG_density].u_int;
    vx_arg_validate_int_range(density, 1, AUDIODELAYS_MAX_GRAINS, VX_QSTR_density);
    // Only the type is checked here, not a range; the number goes to the construct call as it is.
    vx_float_t spread = vx_arg_validate_type_float(args[ARG_spread].u_obj, VX_QSTR_spread);
    audiodelays_granular_pitch_shift_obj_t *self =
        vx_obj_malloc(audiodelays_granular_pitch_shift_obj_t, &audiodelays_granular_pitch_shift_type);
    common_hal_audiodelays_granular_pitch_shift_construct(self, audiodelays_arg_or(args[ARG_semitones].u_obj, 0.0f),
        audiodelays_arg_or(args[ARG_mix].u_obj, 1.0f), (uint32_t)grain_size, (uint32_t)density, spread,
        common.buffer_size, common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

// The prefix granular keeps these records apart from the pitch_shift ones, since both types in
// this file have semitones and mix.
AUDIODELAYS_PROPERTY(granular, semitones, audiodelays_granular_pitch_shift_obj_t, self->semitones.obj,
    common_hal_audiodelays_granular_pitch_shift_set_semitones(self, value));
AUDIODELAYS_SLOT_PROPERTY(granular, mix, audiodelays_granular_pitch_shift_obj_t);
// Assignment uses the same type check as the constructor and then the module's setter. The spread
// is held as a number, so each read creates a float.
AUDIODELAYS_PROPERTY(granular, spread, audiodelays_granular_pitch_shift_obj_t, vx_obj_new_float(self->spread),
    common_hal_audiodelays_granular_pitch_shift_set_spread(self, vx_arg_validate_type_float(value, VX_QSTR_spread)));

// Grain size and density are absent from the entries defined here; a script picks them when it
// creates the object.
static const vx_rom_map_elem_t audiodelays_granular_pitch_shift_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_semitones), VX_ROM_PTR(&granular_semitones_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&granular_mix_obj)},
    {VX_ROM_QSTR(VX_QSTR_spread), VX_ROM_PTR(&granular_spread_obj)},
};
static VX_DEFINE_CONST_DICT(audiodelays_granular_pitch_shift_locals, audiodelays_granular_pitch_shift_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiodelays_granular_pitch_shift_type, VX_QSTR_GranularPitchShift, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiodelays_granular_pitch_shift_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiodelays_granular_pitch_shift_locals));
