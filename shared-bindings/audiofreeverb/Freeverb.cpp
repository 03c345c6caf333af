// audiofreeverb.Freeverb(*, roomsize=0.5, damp=0.5, pre_filter=None,
// post_filter=None, mix=0.5, <common arguments>; signed 16-bit samples only):
// argument checking, the properties and the type record.
#include "shared-module/audiofreeverb/Freeverb.h"

#include "py/runtime.h"
#include "shared-bindings/audiodelays/effect.h"

// Builds a Freeverb from keyword arguments and exposes its settings as properties. The constructor
// parses and checks the arguments, allocates the object and hands it to the common_hal construct
// function. Room size, damping and mix are block slots, while the two filters are chains assigned
// with the effect's channel count.
static vx_obj_t audiofreeverb_freeverb_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                                const vx_obj_t *all_args) {
    // Must keep the order of allowed_args; ARG_common, here 5, is the index of buffer_size.
    enum { ARG_roomsize, ARG_damp, ARG_pre_filter, ARG_post_filter, ARG_mix, ARG_common };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_roomsize, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_damp, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_pre_filter, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_post_filter, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    // True makes the shared check insist on signed 16-bit samples, so bits_per_sample=8 raises
    // here.
    audiodelays_effect_parse_args(&args[ARG_common], true, &common);
    audiofreeverb_freeverb_obj_t *self = vx_obj_malloc(audiofreeverb_freeverb_obj_t, &audiofreeverb_freeverb_type);
    // Bit depth and signedness are not passed on, since the check above leaves one possible value
    // for each. The filters go through as given, None included; the other three fall back to 0.5
    // when missing or None.
    common_hal_audiofreeverb_freeverb_construct(self, audiodelays_arg_or(args[ARG_roomsize].u_obj, 0.5f),
        audiodelays_arg_or(args[ARG_damp].u_obj, 0.5f), args[ARG_pre_filter].u_obj, args[ARG_post_filter].u_obj,
        audiodelays_arg_or(args[ARG_mix].u_obj, 0.5f), common.buffer_size, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

AUDIODELAYS_SLOT_PROPERTY(freeverb, roomsize, audiofreeverb_freeverb_obj_t);
AUDIODELAYS_SLOT_PROPERTY(freeverb, damp, audiofreeverb_freeverb_obj_t);
AUDIODELAYS_SLOT_PROPERTY(freeverb, mix, audiofreeverb_freeverb_obj_t);
// The channel count comes from the effect's base record, so a chain assigned later is set up for
// the same channels the effect was constructed with.
AUDIODELAYS_PROPERTY(freeverb, pre_filter, audiofreeverb_freeverb_obj_t, self->pre_filter.obj,
    audiofilters_assign_filter_chain(&self->pre_filter, value, self->effect.base.channel_count));
AUDIODELAYS_PROPERTY(freeverb, post_filter, audiofreeverb_freeverb_obj_t, self->post_filter.obj,
    audiofilters_assign_filter_chain(&self->post_filter, value, self->effect.base.channel_count));

// A new property needs an entry here as well as its macro line; the macro alone defines static
// objects that Python cannot reach.
static const vx_rom_map_elem_t audiofreeverb_freeverb_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_roomsize), VX_ROM_PTR(&freeverb_roomsize_obj)},
    {VX_ROM_QSTR(VX_QSTR_damp), VX_ROM_PTR(&freeverb_damp_obj)},
    {VX_ROM_QSTR(VX_QSTR_pre_filter), VX_ROM_PTR(&freeverb_pre_filter_obj)},
    {VX_ROM_QSTR(VX_QSTR_post_filter), VX_ROM_PTR(&freeverb_post_filter_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&freeverb_mix_obj)},
};
static VX_DEFINE_CONST_DICT(audiofreeverb_freeverb_locals, audiofreeverb_freeverb_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiofreeverb_freeverb_type, VX_QSTR_Freeverb, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiofreeverb_freeverb_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiofreeverb_freeverb_locals));
