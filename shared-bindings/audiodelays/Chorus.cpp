// audiodelays.Chorus(*, max_delay_ms=50, delay_ms=50.0, voices=1.0, mix=0.5,
// <common arguments>): argument checking, the properties and the type record.
#include "shared-module/audiodelays/Chorus.h"

#include "py/runtime.h"
#include "shared-bindings/audiodelays/effect.h"

// Builds a chorus effect from keyword arguments and exposes its settings to Python. The
// constructor parses its own arguments and the common ones in one pass, checks the common ones
// first, then the longest delay, and allocates the object only after that. Playing and stopping
// come from the entries shared by the effects, so only the chorus settings are defined here.
static vx_obj_t audiodelays_chorus_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                            const vx_obj_t *all_args) {
    // The enum must follow the order of allowed_args. ARG_common, here 4, is the index of the
    // first common argument and so has to stay last.
    enum { ARG_max_delay_ms, ARG_delay_ms, ARG_voices, ARG_mix, ARG_common };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_max_delay_ms, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 50}},
        {VX_QSTR_delay_ms, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_voices, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    // The sample rate is needed for this check, so the common arguments must be parsed before it.
    uint32_t max_delay_ms =
        audiodelays_validate_max_delay(args[ARG_max_delay_ms].u_int, 1, 4000, common.sample_rate);
    audiodelays_chorus_obj_t *self = vx_obj_malloc(audiodelays_chorus_obj_t, &audiodelays_chorus_type);
    // Settings left out are VX_OBJ_NULL and become floats here: voices omitted or given as None
    // yields 1.0, while voices=3 passes on the caller's object.
    common_hal_audiodelays_chorus_construct(self, max_delay_ms, audiodelays_arg_or(args[ARG_delay_ms].u_obj, 50.0f),
        audiodelays_arg_or(args[ARG_voices].u_obj, 1.0f), audiodelays_arg_or(args[ARG_mix].u_obj, 0.5f),
        common.buffer_size, common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

// Reading gives back the stored object itself. Assignment goes through the module's setter instead
// of the plain slot form used for voices and mix.
AUDIODELAYS_PROPERTY(chorus, delay_ms, audiodelays_chorus_obj_t, self->delay_ms.obj,
    common_hal_audiodelays_chorus_set_delay_ms(self, value));
AUDIODELAYS_SLOT_PROPERTY(chorus, voices, audiodelays_chorus_obj_t);
AUDIODELAYS_SLOT_PROPERTY(chorus, mix, audiodelays_chorus_obj_t);

static const vx_rom_map_elem_t audiodelays_chorus_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_delay_ms), VX_ROM_PTR(&chorus_delay_ms_obj)},
    {VX_ROM_QSTR(VX_QSTR_voices), VX_ROM_PTR(&chorus_voices_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&chorus_mix_obj)},
};
static VX_DEFINE_CONST_DICT(audiodelays_chorus_locals, audiodelays_chorus_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiodelays_chorus_type, VX_QSTR_Chorus, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiodelays_chorus_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiodelays_chorus_locals));
