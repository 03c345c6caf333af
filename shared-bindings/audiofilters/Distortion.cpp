// audiofilters.Distortion(*, drive=0, pre_gain=0, post_gain=0,
// mode=DistortionMode.CLIP, soft_clip=False, mix=1, <common arguments>) and
// audiofilters.DistortionMode: argument checking, the properties and the type
// records.
#include "shared-module/audiofilters/Distortion.h"

#include "py/runtime.h"
#include "py/vxprint.h"
#include "shared-bindings/audiodelays/effect.h"

// ---- DistortionMode -----------------------------------------------------------------

struct distortion_mode_obj_t {
    vx_obj_base_t base;
    // Holds an audiofilters_distortion_mode narrowed to a byte; mode_of casts it back. In
    // distortion_modes it equals the index of the entry it sits in.
    uint8_t value;
    // A qstr kept in 16 bits, which is why distortion_mode_print casts it back to qstr before
    // handing it to the %q format.
    uint16_t name;
};

// Builds the dotted path from the stored name, not from the value, so the CLIP record prints as
// audiofilters.DistortionMode.CLIP.
static void distortion_mode_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    const distortion_mode_obj_t *o = VX_OBJ_TO_PTR<const distortion_mode_obj_t>(self_in);
    vx_printf(print, "%q.%q.%q", VX_QSTR_audiofilters, VX_QSTR_DistortionMode, (qstr)o->name);
}

static const distortion_mode_obj_t distortion_modes[DISTORTION_MODE_COUNT] = {
    {{&audiofilters_distortion_mode_type}, DISTORTION_MODE_CLIP, VX_QSTR_CLIP},
    {{&audiofilters_distortion_mode_type}, DISTORTION_MODE_LOFI, VX_QSTR_LOFI},
    {{&audiofilters_distortion_mode_type}, DISTORTION_MODE_OVERDRIVE, VX_QSTR_OVERDRIVE},
    {{&audiofilters_distortion_mode_type}, DISTORTION_MODE_WAVESHAPE, VX_QSTR_WAVESHAPE},
};

// The attributes point at the same records that the mode getter returns, so an identity test such
// as d.mode is DistortionMode.LOFI works.
static const vx_rom_map_elem_t distortion_mode_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_CLIP), VX_ROM_PTR(&distortion_modes[DISTORTION_MODE_CLIP])},
    {VX_ROM_QSTR(VX_QSTR_LOFI), VX_ROM_PTR(&distortion_modes[DISTORTION_MODE_LOFI])},
    {VX_ROM_QSTR(VX_QSTR_OVERDRIVE), VX_ROM_PTR(&distortion_modes[DISTORTION_MODE_OVERDRIVE])},
    {VX_ROM_QSTR(VX_QSTR_WAVESHAPE), VX_ROM_PTR(&distortion_modes[DISTORTION_MODE_WAVESHAPE])},
};
static VX_DEFINE_CONST_DICT(distortion_mode_locals, distortion_mode_locals_table);

// There is no constructor slot here; the modes come from the constant distortion_modes table.
VX_DEFINE_CONST_OBJ_TYPE(audiofilters_distortion_mode_type, VX_QSTR_DistortionMode, 0,
    vx_slot_print(distortion_mode_print),
    vx_slot_locals_dict(&distortion_mode_locals));

// Shared by the constructor and the mode setter. The type check has to come before the cast, since
// the cast itself would read any object's memory as a mode record.
static audiofilters_distortion_mode mode_of(vx_obj_t obj) {
    vx_arg_validate_type(obj, &audiofilters_distortion_mode_type, VX_QSTR_mode);
    return (audiofilters_distortion_mode)VX_OBJ_TO_PTR<distortion_mode_obj_t>(obj)->value;
}

// ---- Distortion -------------------------------------------------------------------------

static vx_obj_t audiofilters_distortion_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                                 const vx_obj_t *all_args) {
    // The order must match allowed_args. ARG_common is 6, the index of the first of the five
    // common arguments, so the table has 11 entries.
    enum { ARG_drive, ARG_pre_gain, ARG_post_gain, ARG_mode, ARG_soft_clip, ARG_mix, ARG_common };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_drive, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_pre_gain, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_post_gain, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mode, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_PTR(&distortion_modes[DISTORTION_MODE_CLIP])}},
        {VX_QSTR_soft_clip, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_mix, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_OBJ_NULL}},
        AUDIODELAYS_EFFECT_ARGS,
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    audiodelays_effect_args_t common;
    // Hands over the tail of args, entries 6 to 10. Passing false skips the signed 16-bit
    // requirement, so 8-bit and unsigned samples are accepted too.
    audiodelays_effect_parse_args(&args[ARG_common], false, &common);
    // Checked before the allocation, so a wrong mode type raises with no object made.
    audiofilters_distortion_mode mode = mode_of(args[ARG_mode].u_obj);
    audiofilters_distortion_obj_t *self = vx_obj_malloc(audiofilters_distortion_obj_t, &audiofilters_distortion_type);
    // The common values go in as size, bits, signedness, channels, rate, which is not their order
    // in the argument table; swapped integers would still compile.
    common_hal_audiofilters_distortion_construct(self, audiodelays_arg_or(args[ARG_drive].u_obj, 0.0f),
        audiodelays_arg_or(args[ARG_pre_gain].u_obj, 0.0f), audiodelays_arg_or(args[ARG_post_gain].u_obj, 0.0f),
        mode, args[ARG_soft_clip].u_bool, audiodelays_arg_or(args[ARG_mix].u_obj, 1.0f), common.buffer_size,
        common.bits_per_sample, common.samples_signed, common.channel_count, common.sample_rate);
    return VX_OBJ_FROM_PTR(self);
}

// Expands to a getter, a setter and the distortion_drive_obj that the locals table names. The
// effect record pointer is cast to the object type, so that record must be at the very start of
// the object.
AUDIODELAYS_SLOT_PROPERTY(distortion, drive, audiofilters_distortion_obj_t);
AUDIODELAYS_SLOT_PROPERTY(distortion, pre_gain, audiofilters_distortion_obj_t);
AUDIODELAYS_SLOT_PROPERTY(distortion, post_gain, audiofilters_distortion_obj_t);
AUDIODELAYS_SLOT_PROPERTY(distortion, mix, audiofilters_distortion_obj_t);
// The object stores just the number; the getter turns it back into the shared record. A value of
// the wrong type raises in mode_of before the assignment, leaving the old mode in place.
AUDIODELAYS_PROPERTY(distortion, mode, audiofilters_distortion_obj_t, VX_OBJ_FROM_PTR(&distortion_modes[self->mode]),
    self->mode = mode_of(value));
// Takes any object by its truth value, so assigning 0 reads back as False.
AUDIODELAYS_PROPERTY(distortion, soft_clip, audiofilters_distortion_obj_t, vx_obj_new_bool(self->soft_clip),
    self->soft_clip = vx_obj_is_true(value));

static const vx_rom_map_elem_t audiofilters_distortion_locals_table[] = {
    AUDIODELAYS_EFFECT_LOCALS,
    {VX_ROM_QSTR(VX_QSTR_drive), VX_ROM_PTR(&distortion_drive_obj)},
    {VX_ROM_QSTR(VX_QSTR_pre_gain), VX_ROM_PTR(&distortion_pre_gain_obj)},
    {VX_ROM_QSTR(VX_QSTR_post_gain), VX_ROM_PTR(&distortion_post_gain_obj)},
    {VX_ROM_QSTR(VX_QSTR_mode), VX_ROM_PTR(&distortion_mode_obj)},
    {VX_ROM_QSTR(VX_QSTR_soft_clip), VX_ROM_PTR(&distortion_soft_clip_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&distortion_mix_obj)},
};
static VX_DEFINE_CONST_DICT(audiofilters_distortion_locals, audiofilters_distortion_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(audiofilters_distortion_type, VX_QSTR_Distortion, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiofilters_distortion_make_new),
    vx_slot_protocol(&audiodelays_effect_proto),
    vx_slot_locals_dict(&audiofilters_distortion_locals));
