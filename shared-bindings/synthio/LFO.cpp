// synthio.LFO(waveform=None, *, rate=1, scale=1, offset=0, phase_offset=0,
// once=False, interpolate=True): argument checking, the properties,
// retrigger() and the type record.
#include "shared-module/synthio/LFO.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/__init__.h"

// Builds LFO objects for scripts and exposes their settings as properties. The constructor parses
// the arguments, stores the waveform and the four block slots, and then evaluates the object once
// so that it has a value straight away. Later writes use the same setters as the constructor,
// while phase and value only report what the last evaluation or retrigger left in the object. The
// block protocol record connects the object to the code that evaluates it, and retrigger goes
// through that same record.
static vx_obj_t synthio_lfo_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    // The order must follow allowed_args. Only the waveform may be passed by position; the other
    // six are keyword only.
    enum { ARG_waveform, ARG_rate, ARG_scale, ARG_offset, ARG_phase_offset, ARG_once, ARG_interpolate };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_waveform, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_rate, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(1)}},
        {VX_QSTR_scale, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(1)}},
        {VX_QSTR_offset, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_phase_offset, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_once, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
        {VX_QSTR_interpolate, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    synthio_lfo_obj_t *self = vx_obj_malloc(synthio_lfo_obj_t, &synthio_lfo_type);
    // The phase starts from zero before anything can evaluate the object, so the first evaluation
    // does not read an unset accumulator.
    self->accum = 0;
    self->once = args[ARG_once].u_bool;
    self->interpolate = args[ARG_interpolate].u_bool;
    common_hal_synthio_lfo_set_waveform(self, args[ARG_waveform].u_obj);
    synthio_block_assign_slot(args[ARG_rate].u_obj, &self->rate, VX_QSTR_rate);
    synthio_block_assign_slot(args[ARG_scale].u_obj, &self->scale, VX_QSTR_scale);
    synthio_block_assign_slot(args[ARG_offset].u_obj, &self->offset, VX_QSTR_offset);
    synthio_block_assign_slot(args[ARG_phase_offset].u_obj, &self->phase_offset, VX_QSTR_phase_offset);
    // Kept last because the evaluation depends on the waveform, the flags and the slots; moved
    // earlier, it would work from fields not yet set.
    synthio_block_evaluate_at_rest(VX_OBJ_FROM_PTR(self));
    return VX_OBJ_FROM_PTR(self);
}

// The one argument serves as struct field, property name and the name used in errors, so all three
// must be spelled alike. LFO_SLOT_PROPERTY(rate) reads self->rate.obj and assigns to self->rate.
// The getter returns the stored object and not its current number.
#define LFO_SLOT_PROPERTY(field) \
    SYNTHIO_PROPERTY(lfo, field, synthio_lfo_obj_t, self->field.obj, \
        synthio_block_assign_slot(value, &self->field, VX_QSTR_##field))

LFO_SLOT_PROPERTY(rate);
LFO_SLOT_PROPERTY(scale);
LFO_SLOT_PROPERTY(offset);
LFO_SLOT_PROPERTY(phase_offset);
// The waveform is not a block slot, so it has its own setter, shared with the constructor.
SYNTHIO_PROPERTY(lfo, waveform, synthio_lfo_obj_t, self->waveform_obj,
    common_hal_synthio_lfo_set_waveform(self, value));
// Any object is accepted and reduced to its truth value, so lfo.once = 2 reads back as True.
SYNTHIO_PROPERTY(lfo, once, synthio_lfo_obj_t, vx_obj_new_bool(self->once), self->once = vx_obj_is_true(value));
SYNTHIO_PROPERTY(lfo, interpolate, synthio_lfo_obj_t, vx_obj_new_bool(self->interpolate),
    self->interpolate = vx_obj_is_true(value));
// Reports the accumulator alone; phase_offset is not added in.
SYNTHIO_GETTER(lfo, phase, synthio_lfo_obj_t, vx_obj_new_float(self->accum));
// Returns the stored result without evaluating, so reading it does not advance the LFO.
SYNTHIO_GETTER(lfo, value, synthio_lfo_obj_t, vx_obj_new_float(self->base.value));

// Calls the function from the record that also fills the protocol slot, so a script's retrigger
// and one made through the protocol behave alike.
static vx_obj_t synthio_lfo_retrigger(vx_obj_t self_in) {
    synthio_lfo_block_proto.retrigger(self_in);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_lfo_retrigger_obj, synthio_lfo_retrigger);

static const vx_rom_map_elem_t synthio_lfo_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_waveform), VX_ROM_PTR(&lfo_waveform_obj)},
    {VX_ROM_QSTR(VX_QSTR_rate), VX_ROM_PTR(&lfo_rate_obj)},
    {VX_ROM_QSTR(VX_QSTR_scale), VX_ROM_PTR(&lfo_scale_obj)},
    {VX_ROM_QSTR(VX_QSTR_offset), VX_ROM_PTR(&lfo_offset_obj)},
    {VX_ROM_QSTR(VX_QSTR_phase_offset), VX_ROM_PTR(&lfo_phase_offset_obj)},
    {VX_ROM_QSTR(VX_QSTR_once), VX_ROM_PTR(&lfo_once_obj)},
    {VX_ROM_QSTR(VX_QSTR_interpolate), VX_ROM_PTR(&lfo_interpolate_obj)},
    {VX_ROM_QSTR(VX_QSTR_phase), VX_ROM_PTR(&lfo_phase_obj)},
    {VX_ROM_QSTR(VX_QSTR_value), VX_ROM_PTR(&lfo_value_obj)},
    {VX_ROM_QSTR(VX_QSTR_retrigger), VX_ROM_PTR(&synthio_lfo_retrigger_obj)},
};
static VX_DEFINE_CONST_DICT(synthio_lfo_locals, synthio_lfo_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(synthio_lfo_type, VX_QSTR_LFO, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(synthio_lfo_make_new),
    vx_slot_protocol(&synthio_lfo_block_proto),
    vx_slot_locals_dict(&synthio_lfo_locals));
