// audiofilters.Phaser(*, frequency=1000, feedback=0.7, mix=1, stages=6,
// <common arguments>): argument checking, the properties and the type record.
#include "shared-module/audiofilters/Phaser.h"

#include "py/runtime.h"
#include "shared-bindings/audiodelays/effect.h"

// Builds a Phaser from keyword arguments and exposes its settings as properties. The constructor
// and the stages setter both pass the stage count through this range check, so the narrowing to a
// byte cannot wrap: 256 raises instead of turning into 0. Frequency, feedback and mix are block
// slots, assigned through the shared slot helper after the deinit check.
static uint8_t stages_of(vx_int_t stages) {
    return (uint8_t)vx_arg_validate_int_range(stages, 0, 255, VX_QSTR_stages);
}

static vx_obj_t audiofilters_phaser_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                             const vx_obj_t *all_args) {
    // Must keep the order of allowed_args; ARG_common, here 4, marks where the common arguments
    // start.
    enum { ARG_frequency, ARG_feedback, ARG_mix, ARG_stages, ARG_common };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_frequency, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_feedback, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_stages, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 6}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    // Done before the allocation, so an out-of-range count raises with no object made.
    uint8_t stages = stages_of(args[ARG_stages].u_int);
    audiofilters_phaser_obj_t *self = vx_obj_malloc(audiofilters_phaser_obj_t, &audiofilters_phaser_type);
    // A frequency, feedback or mix that is left out or given as None becomes 1000, 0.7 or 1.0.
    common_hal_audiofilters_phaser_construct(self, audiodelays_arg_or(args[ARG_frequency].u_obj, 1000.0f),
        audiodelays_arg_or(args[ARG_feedback].u_obj, 0.7f), audiodelays_arg_or(args[ARG_mix].u_obj, 1.0f), stages,
        common.buffer_size, common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

AUDIODELAYS_SLOT_PROPERTY(phaser, frequency, audiofilters_phaser_obj_t);
AUDIODELAYS_SLOT_PROPERTY(phaser, feedback, audiofilters_phaser_obj_t);
AUDIODELAYS_SLOT_PROPERTY(phaser, mix, audiofilters_phaser_obj_t);
// The setter converts to an integer, checks the range and then calls the module's own set
// function; keep it that way rather than writing self->stages directly.
AUDIODELAYS_PROPERTY(phaser, stages, audiofilters_phaser_obj_t, VX_OBJ_NEW_SMALL_INT(self->stages),
    common_hal_audiofilters_phaser_set_stages(self, stages_of(vx_obj_get_int(value))));

static const vx_rom_map_elem_t audiofilters_phaser_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_frequency), VX_ROM_PTR(&phaser_frequency_obj)},
    {VX_ROM_QSTR(VX_QSTR_feedback), VX_ROM_PTR(&phaser_feedback_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&phaser_mix_obj)},
    {VX_ROM_QSTR(VX_QSTR_stages), VX_ROM_PTR(&phaser_stages_obj)},
};
static VX_DEFINE_CONST_DICT(audiofilters_phaser_locals, audiofilters_phaser_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiofilters_phaser_type, VX_QSTR_Phaser, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiofilters_phaser_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiofilters_phaser_locals));
