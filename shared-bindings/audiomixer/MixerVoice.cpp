// audiomixer.MixerVoice (made by its mixer): play, stop, end, and the level,
// panning and loop properties.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/audiomixer/Mixer.h"

// Gives Python control over one voice of a mixer: starting, stopping and ending it, and reading or
// changing its level, panning and loop flag. A voice is checked for use through its parent, so
// deinitialising the mixer makes all of its voices raise. The methods and properties here pass
// through this check before they reach the voice's fields or the common_hal functions. For that,
// the parent pointer must be set before a voice reaches Python.
static audiomixer_mixervoice_obj_t *live_voice(vx_obj_t self_in) {
    audiomixer_mixervoice_obj_t *self = VX_OBJ_TO_PTR<audiomixer_mixervoice_obj_t>(self_in);
    if (common_hal_audiomixer_mixer_deinited(self->parent)) {
        raise_deinited_error();
    }
    return self;
}

// Does what Mixer.play does for a chosen index, through the same common_hal function, but needs no
// voice argument. Loop is keyword-only and false by default, so play(sample) does not keep an
// earlier loop=True.
static vx_obj_t audiomixer_mixervoice_play(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_sample, ARG_loop };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sample, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_loop, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The voice is checked after the arguments are parsed, so a bad argument is reported first
    // even when the mixer is deinitialised.
    common_hal_audiomixer_mixervoice_play(live_voice(pos_args[0]), args[ARG_sample].u_obj, args[ARG_loop].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(audiomixer_mixervoice_play_obj, 1, audiomixer_mixervoice_play);

static vx_obj_t audiomixer_mixervoice_stop(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // No arguments are allowed besides self; the call is here just to check that, as the function
    // object itself lets extra ones through.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 0, nullptr, nullptr);
    common_hal_audiomixer_mixervoice_stop(live_voice(pos_args[0]));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(audiomixer_mixervoice_stop_obj, 1, audiomixer_mixervoice_stop);

// Registered with a fixed count of one argument, so unlike stop it needs no parsing of its own.
static vx_obj_t audiomixer_mixervoice_end(vx_obj_t self_in) {
    common_hal_audiomixer_mixervoice_end(live_voice(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomixer_mixervoice_end_obj, audiomixer_mixervoice_end);

// Reports on this voice alone, while the playing property of Mixer asks the mixer as a whole.
static vx_obj_t audiomixer_mixervoice_get_playing(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_audiomixer_mixervoice_get_playing(live_voice(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomixer_mixervoice_get_playing_obj, audiomixer_mixervoice_get_playing);
static const vx_obj_property_t audiomixer_mixervoice_playing_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiomixer_mixervoice_get_playing_obj), vx_const_none, vx_const_none}};

// Returns the object held in the slot, not a number worked out from it.
static vx_obj_t audiomixer_mixervoice_get_level(vx_obj_t self_in) {
    return live_voice(self_in)->level.obj;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomixer_mixervoice_get_level_obj, audiomixer_mixervoice_get_level);
static vx_obj_t audiomixer_mixervoice_set_level(vx_obj_t self_in, vx_obj_t value) {
    // live_voice runs while the call's arguments are evaluated, so a deinitialised mixer raises
    // before the slot is assigned.
    synthio_block_assign_slot(value, &live_voice(self_in)->level, VX_QSTR_level);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(audiomixer_mixervoice_set_level_obj, audiomixer_mixervoice_set_level);
static const vx_obj_property_t audiomixer_mixervoice_level_obj = {{&vx_type_property},
    {VX_ROM_PTR(&audiomixer_mixervoice_get_level_obj), VX_ROM_PTR(&audiomixer_mixervoice_set_level_obj),
        vx_const_none}};

static vx_obj_t audiomixer_mixervoice_get_panning(vx_obj_t self_in) {
    return live_voice(self_in)->panning.obj;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomixer_mixervoice_get_panning_obj, audiomixer_mixervoice_get_panning);
static vx_obj_t audiomixer_mixervoice_set_panning(vx_obj_t self_in, vx_obj_t value) {
    // Follows the same path as level: the check comes first, then the shared slot helper does the
    // assignment.
    synthio_block_assign_slot(value, &live_voice(self_in)->panning, VX_QSTR_panning);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(audiomixer_mixervoice_set_panning_obj, audiomixer_mixervoice_set_panning);
static const vx_obj_property_t audiomixer_mixervoice_panning_obj = {{&vx_type_property},
    {VX_ROM_PTR(&audiomixer_mixervoice_get_panning_obj), VX_ROM_PTR(&audiomixer_mixervoice_set_panning_obj),
        vx_const_none}};

// Reads the flag held in the voice, which the setter below can change without a new call to play.
static vx_obj_t audiomixer_mixervoice_get_loop(vx_obj_t self_in) {
    return vx_obj_new_bool(live_voice(self_in)->loop);
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomixer_mixervoice_get_loop_obj, audiomixer_mixervoice_get_loop);
static vx_obj_t audiomixer_mixervoice_set_loop(vx_obj_t self_in, vx_obj_t value) {
    // Any object is taken by its truth value, so assigning 1 reads back as True. The flag is
    // written straight to the voice, with no common_hal call.
    live_voice(self_in)->loop = vx_obj_is_true(value);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(audiomixer_mixervoice_set_loop_obj, audiomixer_mixervoice_set_loop);
static const vx_obj_property_t audiomixer_mixervoice_loop_obj = {{&vx_type_property},
    {VX_ROM_PTR(&audiomixer_mixervoice_get_loop_obj), VX_ROM_PTR(&audiomixer_mixervoice_set_loop_obj),
        vx_const_none}};

// There is no deinit or context manager entry, because a voice's lifetime state is that of its
// mixer.
static const vx_rom_map_elem_t audiomixer_mixervoice_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_play), VX_ROM_PTR(&audiomixer_mixervoice_play_obj)},
    {VX_ROM_QSTR(VX_QSTR_stop), VX_ROM_PTR(&audiomixer_mixervoice_stop_obj)},
    {VX_ROM_QSTR(VX_QSTR_end), VX_ROM_PTR(&audiomixer_mixervoice_end_obj)},
    {VX_ROM_QSTR(VX_QSTR_playing), VX_ROM_PTR(&audiomixer_mixervoice_playing_obj)},
    {VX_ROM_QSTR(VX_QSTR_level), VX_ROM_PTR(&audiomixer_mixervoice_level_obj)},
    {VX_ROM_QSTR(VX_QSTR_panning), VX_ROM_PTR(&audiomixer_mixervoice_panning_obj)},
    {VX_ROM_QSTR(VX_QSTR_loop), VX_ROM_PTR(&audiomixer_mixervoice_loop_obj)},
};
static VX_DEFINE_CONST_DICT(audiomixer_mixervoice_locals_dict, audiomixer_mixervoice_locals_dict_table);

// Unlike Mixer, this type has neither a constructor slot nor a sample protocol slot: its objects
// come from a mixer, and sound is read from the mixer rather than from a voice.
VX_DEFINE_CONST_OBJ_TYPE(audiomixer_mixervoice_type, VX_QSTR_MixerVoice, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_locals_dict(&audiomixer_mixervoice_locals_dict));
