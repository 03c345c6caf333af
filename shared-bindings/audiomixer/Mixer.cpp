// audiomixer.Mixer(*, voice_count=2, buffer_size=1024, channel_count=2,
// bits_per_sample=16, samples_signed=True, sample_rate=8000): argument
// checking and the type record.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-module/audiomixer/Mixer.h"

// Builds a Mixer and gives Python its methods and properties. The constructor checks the
// arguments, allocates an object with room for one pointer per voice and passes it to the
// common_hal construct function. Play and stop_voice pick a voice by index and call the same voice
// functions that MixerVoice uses. Apart from deinit and __exit__, the methods and properties
// defined here go through live_mixer first, so they raise once the mixer is deinitialised.
static vx_obj_t audiomixer_mixer_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                          const vx_obj_t *all_args) {
    // Indexes args, so it must follow the order of allowed_args.
    enum { ARG_voice_count, ARG_buffer_size, ARG_channel_count, ARG_bits_per_sample, ARG_samples_signed,
        ARG_sample_rate };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_voice_count, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 2}},
        {VX_QSTR_buffer_size, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1024}},
        {VX_QSTR_channel_count, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 2}},
        {VX_QSTR_bits_per_sample, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 16}},
        {VX_QSTR_samples_signed, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
        {VX_QSTR_sample_rate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 8000}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The upper limit of 255 is what fits the uint8_t passed to construct, and at least one voice
    // keeps index 0, the default of play and stop_voice, valid.
    vx_int_t voice_count = vx_arg_validate_int_range(args[ARG_voice_count].u_int, 1, 255, VX_QSTR_voice_count);
    vx_int_t channel_count = vx_arg_validate_int_range(args[ARG_channel_count].u_int, 1, 2, VX_QSTR_channel_count);
    vx_int_t sample_rate = vx_arg_validate_int_min(args[ARG_sample_rate].u_int, 1, VX_QSTR_sample_rate);
    vx_int_t bits_per_sample = args[ARG_bits_per_sample].u_int;
    // Two separate values rather than a range, so 12 is refused although it lies between them.
    if (bits_per_sample != 8 && bits_per_sample != 16) {
        vx_raise_ValueError(VX_ERROR_TEXT("bits_per_sample must be 8 or 16"));
    }
    // Each buffer holds at least one word, so that a consumer always gets
    // something.
    vx_int_t buffer_size = vx_arg_validate_int_min(args[ARG_buffer_size].u_int, 8, VX_QSTR_buffer_size);
    // The voice pointers sit at the end of the object, so its size depends on the count: with
    // 4-byte pointers, two voices add 8 bytes to the offset of voice. Construct must be given the
    // same count.
    audiomixer_mixer_obj_t *self = static_cast<audiomixer_mixer_obj_t *>(vx_obj_malloc_helper(
        offsetof(audiomixer_mixer_obj_t, voice) + voice_count * sizeof(audiomixer_mixervoice_obj_t *),
        &audiomixer_mixer_type));
    // The narrowing casts of the voice count, bit depth and channel count lose nothing because the
    // ranges were checked above.
    common_hal_audiomixer_mixer_construct(self, (uint8_t)voice_count, (uint32_t)buffer_size,
        (uint8_t)bits_per_sample, args[ARG_samples_signed].u_bool, (uint8_t)channel_count, (uint32_t)sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

// The common entry check: returns the mixer, or raises the deinitialised error before a caller can
// touch its voices.
static audiomixer_mixer_obj_t *live_mixer(vx_obj_t self_in) {
    audiomixer_mixer_obj_t *self = VX_OBJ_TO_PTR<audiomixer_mixer_obj_t>(self_in);
    if (common_hal_audiomixer_mixer_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Does not use live_mixer, so calling deinit again, or leaving a with block after an explicit
// deinit, does not raise the deinitialised error here.
static vx_obj_t audiomixer_mixer_deinit(vx_obj_t self_in) {
    common_hal_audiomixer_mixer_deinit(VX_OBJ_TO_PTR<audiomixer_mixer_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomixer_mixer_deinit_obj, audiomixer_mixer_deinit);

// Receives self and the three exception values, hence exactly 4 arguments. The exception values
// are ignored and None is returned, so an exception raised in the with block carries on.
static vx_obj_t audiomixer_mixer___exit__(size_t n_args, const vx_obj_t *args) {
    return audiomixer_mixer_deinit(args[0]);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(audiomixer_mixer___exit___obj, 4, 4, audiomixer_mixer___exit__);

static vx_obj_t audiomixer_mixer_play(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_sample, ARG_voice, ARG_loop };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sample, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_voice, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_loop, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // Skips self, which is pos_args[0]; the function object demands at least one argument, so
    // n_args - 1 cannot go below zero.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiomixer_mixer_obj_t *self = live_mixer(pos_args[0]);
    // Guards the array access below: a mixer with 2 voices accepts 0 and 1, and voice=2 raises.
    vx_int_t v = vx_arg_validate_int_range(args[ARG_voice].u_int, 0, self->voice_count - 1, VX_QSTR_voice);
    common_hal_audiomixer_mixervoice_play(self->voice[v], args[ARG_sample].u_obj, args[ARG_loop].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(audiomixer_mixer_play_obj, 1, audiomixer_mixer_play);

// Unlike in play, the voice may be given by position as well as by keyword, so stop_voice(1) and
// stop_voice(voice=1) do the same; left out, it means voice 0.
static vx_obj_t audiomixer_mixer_stop_voice(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_voice };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_voice, VX_ARG_INT, {.u_int = 0}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiomixer_mixer_obj_t *self = live_mixer(pos_args[0]);
    vx_int_t v = vx_arg_validate_int_range(args[ARG_voice].u_int, 0, self->voice_count - 1, VX_QSTR_voice);
    common_hal_audiomixer_mixervoice_stop(self->voice[v]);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(audiomixer_mixer_stop_voice_obj, 1, audiomixer_mixer_stop_voice);

static vx_obj_t audiomixer_mixer_get_playing(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_audiomixer_mixer_get_playing(live_mixer(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomixer_mixer_get_playing_obj, audiomixer_mixer_get_playing);
static const vx_obj_property_t audiomixer_mixer_playing_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiomixer_mixer_get_playing_obj), vx_const_none, vx_const_none}};

// Hands out the tuple stored in the mixer instead of building one, so repeated reads give the same
// tuple unless the field is replaced.
static vx_obj_t audiomixer_mixer_get_voice(vx_obj_t self_in) {
    return live_mixer(self_in)->voice_tuple;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomixer_mixer_get_voice_obj, audiomixer_mixer_get_voice);
static const vx_obj_property_t audiomixer_mixer_voice_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiomixer_mixer_get_voice_obj), vx_const_none, vx_const_none}};

// Besides its own methods the table takes in the shared sample fields, and __enter__ is the shared
// audiosample one.
static const vx_rom_map_elem_t audiomixer_mixer_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&audiomixer_mixer_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&audiosample_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&audiomixer_mixer___exit___obj)},
    {VX_ROM_QSTR(VX_QSTR_play), VX_ROM_PTR(&audiomixer_mixer_play_obj)},
    {VX_ROM_QSTR(VX_QSTR_stop_voice), VX_ROM_PTR(&audiomixer_mixer_stop_voice_obj)},
    {VX_ROM_QSTR(VX_QSTR_playing), VX_ROM_PTR(&audiomixer_mixer_playing_obj)},
    {VX_ROM_QSTR(VX_QSTR_voice), VX_ROM_PTR(&audiomixer_mixer_voice_obj)},
    AUDIOSAMPLE_FIELDS_LOCALS,
};
static VX_DEFINE_CONST_DICT(audiomixer_mixer_locals_dict, audiomixer_mixer_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(audiomixer_mixer_type, VX_QSTR_Mixer, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiomixer_mixer_make_new),
    vx_slot_protocol(&audiomixer_mixer_proto),
    vx_slot_locals_dict(&audiomixer_mixer_locals_dict));
