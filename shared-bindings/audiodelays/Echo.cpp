// audiodelays.Echo(*, max_delay_ms=500, delay_ms=250.0, decay=0.7,
// filter=None, mix=0.25, freq_shift=True, buffer_size=512, sample_rate=8000,
// bits_per_sample=16, samples_signed=True, channel_count=1): argument
// checking, the properties and the type record.
#include "shared-module/audiodelays/Echo.h"

#include "py/runtime.h"
#include "shared-bindings/audiodelays/effect.h"

// Builds an echo effect and exposes its settings to Python. Arguments flow from one parse into the
// common checks, then the delay limit check, then the construct call, which receives every value
// in its final order. Later changes come through the properties, where delay_ms, filter and
// freq_shift each have their own setter and decay and mix use the common slot form.
static vx_obj_t audiodelays_echo_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                          const vx_obj_t *all_args) {
    // ARG_common is 6 because six echo arguments come first. A new one needs an enum name and a
    // table entry at the same position, both ahead of the common block.
    enum { ARG_max_delay_ms, ARG_delay_ms, ARG_decay, ARG_filter, ARG_mix, ARG_freq_shift, ARG_common };
    // The filter default is None rather than VX_OBJ_NULL because it skips audiodelays_arg_or and
    // reaches the construct call unchanged.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_max_delay_ms, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 500}},
        {VX_QSTR_delay_ms, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_decay, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_filter, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_freq_shift, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    uint32_t max_delay_ms =
        audiodelays_validate_max_delay(args[ARG_max_delay_ms].u_int, 1, 4000, common.sample_rate);
    audiodelays_echo_obj_t *self = vx_obj_malloc(audiodelays_echo_obj_t, &audiodelays_echo_type);
    // An omitted or None decay becomes 0.7 here; decay=0 is a real object and is kept. The filter
    // gets no such treatment, since None is a value of its own there.
    common_hal_audiodelays_echo_construct(self, max_delay_ms, audiodelays_arg_or(args[ARG_delay_ms].u_obj, 250.0f),
        audiodelays_arg_or(args[ARG_decay].u_obj, 0.7f), args[ARG_filter].u_obj,
        audiodelays_arg_or(args[ARG_mix].u_obj, 0.25f), args[ARG_freq_shift].u_bool, common.buffer_size,
        common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

AUDIODELAYS_PROPERTY(echo, delay_ms, audiodelays_echo_obj_t, self->delay_ms.obj,
    common_hal_audiodelays_echo_set_delay_ms(self, value));
AUDIODELAYS_SLOT_PROPERTY(echo, decay, audiodelays_echo_obj_t);
AUDIODELAYS_SLOT_PROPERTY(echo, mix, audiodelays_echo_obj_t);
// The channel count goes along with the new filter, taken from the effect as it was constructed.
AUDIODELAYS_PROPERTY(echo, filter, audiodelays_echo_obj_t, self->filter.obj,
    audiofilters_assign_filter_chain(&self->filter, value, self->effect.base.channel_count));
// Any Python value is accepted and reduced to its truth, so assigning 0 passes false. The change
// goes through a module function, not a direct write to the field.
AUDIODELAYS_PROPERTY(echo, freq_shift, audiodelays_echo_obj_t, vx_obj_new_bool(self->freq_shift),
    common_hal_audiodelays_echo_set_freq_shift(self, vx_obj_is_true(value)));

static const vx_rom_map_elem_t audiodelays_echo_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_delay_ms), VX_ROM_PTR(&echo_delay_ms_obj)},
    {VX_ROM_QSTR(VX_QSTR_decay), VX_ROM_PTR(&echo_decay_obj)},
    {VX_ROM_QSTR(VX_QSTR_filter), VX_ROM_PTR(&echo_filter_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&echo_mix_obj)},
    {VX_ROM_QSTR(VX_QSTR_freq_shift), VX_ROM_PTR(&echo_freq_shift_obj)},
};
static VX_DEFINE_CONST_DICT(audiodelays_echo_locals, audiodelays_echo_locals_table);

// The protocol is the one shared by the effects, so nothing specific to echo is needed in that
// slot.
VX_DEFINE_CONST_OBJ_TYPE(audiodelays_echo_type, VX_QSTR_Echo, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiodelays_echo_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiodelays_echo_locals));
