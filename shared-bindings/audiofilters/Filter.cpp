// audiofilters.Filter(*, filter=None, mix=1, <common arguments>): argument
// checking, the properties and the type record.
#include "shared-module/audiofilters/Filter.h"

#include "py/runtime.h"
#include "shared-bindings/audiodelays/effect.h"

// Builds a Filter from keyword arguments and exposes its filter chain and mix as properties. The
// constructor parses the arguments, checks the common ones, allocates the object and passes
// everything to the common_hal construct function. Later changes go through the property setters,
// which first check that the effect is still live.
static vx_obj_t audiofilters_filter_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                             const vx_obj_t *all_args) {
    enum { ARG_filter, ARG_mix, ARG_common };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_filter, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    audiofilters_filter_obj_t *self = vx_obj_malloc(audiofilters_filter_obj_t, &audiofilters_filter_type);
    // The filter argument goes through as given, None included, while a missing or None mix
    // becomes 1.0.
    common_hal_audiofilters_filter_construct(self, args[ARG_filter].u_obj, audiodelays_arg_or(args[ARG_mix].u_obj, 1.0f),
        common.buffer_size, common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

// A chain is assigned together with the effect's channel count, which is fixed by the
// constructor's arguments, so this cannot be a plain slot property.
AUDIODELAYS_PROPERTY(filter, filter, audiofilters_filter_obj_t, self->filter.obj,
    audiofilters_assign_filter_chain(&self->filter, value, self->effect.base.channel_count));
AUDIODELAYS_SLOT_PROPERTY(filter, mix, audiofilters_filter_obj_t);

static const vx_rom_map_elem_t audiofilters_filter_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_filter), VX_ROM_PTR(&filter_filter_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&filter_mix_obj)},
};
static VX_DEFINE_CONST_DICT(audiofilters_filter_locals, audiofilters_filter_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiofilters_filter_type, VX_QSTR_Filter, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiofilters_filter_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiofilters_filter_locals));
