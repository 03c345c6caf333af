// The Python side every effect shares: the common arguments, play, stop,
// deinit and the context manager, and the playing property.
#include "shared-bindings/audiodelays/effect.h"

#include "py/runtime.h"

// Holds the Python-facing behaviour that the effects have in common, so each effect adds only its
// own settings. Constructors use the parser here to turn five raw arguments into a checked struct,
// and audiodelays_arg_or to fill in float defaults. The methods and the playing property work on
// the shared effect part of an object and check it before use, except for deinit and the exit
// method that calls it.
void audiodelays_effect_parse_args(const vx_arg_val_t *args, bool signed16, audiodelays_effect_args_t *out) {
    vx_int_t channel_count = vx_arg_validate_int_range(args[4].u_int, 1, 2, VX_QSTR_channel_count);
    vx_int_t sample_rate = vx_arg_validate_int_min(args[1].u_int, 1, VX_QSTR_sample_rate);
    vx_int_t bits = args[2].u_int;
    bool samples_signed = args[3].u_bool;
    // Callers that pass signed16 accept a single format, so unsigned samples or 8 bits raise with
    // a message of their own before the general width check.
    if (signed16) {
        if (!samples_signed) {
            vx_raise_ValueError(VX_ERROR_TEXT("samples_signed must be true"));
        }
        if (bits != 16) {
            vx_raise_ValueError(VX_ERROR_TEXT("bits_per_sample must be 16"));
        }
    }
    if (bits != 8 && bits != 16) {
        vx_raise_ValueError(VX_ERROR_TEXT("bits_per_sample must be 8 or 16"));
    }
    // A buffer holds at least one frame, so that every buffer has samples.
    vx_int_t buffer_size = vx_arg_validate_int_min(args[0].u_int, channel_count * (bits / 8), VX_QSTR_buffer_size);
    // The least buffer is 1 byte for 8-bit mono and 4 for 16-bit stereo. The casts to uint8_t lose
    // nothing, as bits is 8 or 16 and the channel count 1 or 2.
    out->buffer_size = (uint32_t)buffer_size;
    out->sample_rate = (uint32_t)sample_rate;
    out->bits_per_sample = (uint8_t)bits;
    out->samples_signed = samples_signed;
    out->channel_count = (uint8_t)channel_count;
}

// Zero is an ordinary object, so only a missing argument or None gets the default.
vx_obj_t audiodelays_arg_or(vx_obj_t arg, vx_float_t default_value) {
    return arg == VX_OBJ_NULL || arg == vx_const_none ? vx_obj_new_float(default_value) : arg;
}

// The cast requires each effect object to begin with its audiodelays_effect_t part.
audiodelays_effect_t *audiodelays_live_effect(vx_obj_t self_in) {
    audiodelays_effect_t *self = VX_OBJ_TO_PTR<audiodelays_effect_t>(self_in);
    audiodelays_effect_check(self);
    return self;
}

// The object itself is the first positional argument, so parsing starts one later. The effect is
// checked before its arguments are.
static vx_obj_t effect_play_method(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_sample, ARG_loop };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sample, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_loop, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    audiodelays_effect_t *self = audiodelays_live_effect(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_play(self, args[ARG_sample].u_obj, args[ARG_loop].u_bool);
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_KW(audiodelays_effect_play_obj, 1, effect_play_method);

static vx_obj_t effect_stop_method(vx_obj_t self_in) {
    audiodelays_effect_stop(audiodelays_live_effect(self_in));
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_1(audiodelays_effect_stop_obj, effect_stop_method);

// This skips audiodelays_live_effect, so a with block whose body already called deinit is not
// stopped by that check on exit.
static vx_obj_t effect_deinit_method(vx_obj_t self_in) {
    audiodelays_effect_deinit(VX_OBJ_TO_PTR<audiodelays_effect_t>(self_in));
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_1(audiodelays_effect_deinit_obj, effect_deinit_method);

// Returning None lets an exception raised in the with block continue.
static vx_obj_t effect_exit_method(size_t n_args, const vx_obj_t *args) {
    return effect_deinit_method(args[0]);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(audiodelays_effect___exit___obj, 4, 4, effect_exit_method);

static vx_obj_t effect_get_playing(vx_obj_t self_in) {
    return vx_obj_new_bool(audiodelays_effect_playing(audiodelays_live_effect(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(effect_get_playing_obj, effect_get_playing);
const vx_obj_property_t audiodelays_effect_playing_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&effect_get_playing_obj), vx_const_none, vx_const_none}};
