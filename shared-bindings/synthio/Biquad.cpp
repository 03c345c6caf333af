// synthio.Biquad(mode, frequency, Q=0.7071067, A=None) and synthio.FilterMode:
// argument checking, the properties and the type records.
#include "shared-module/synthio/Biquad.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/__init__.h"

// ---- FilterMode -------------------------------------------------------------------

static const synthio_enum_obj_t filter_modes[SYNTHIO_FILTER_MODE_COUNT] = {
    {{&synthio_filter_mode_type}, SYNTHIO_LOW_PASS, VX_QSTR_LOW_PASS},
    {{&synthio_filter_mode_type}, SYNTHIO_HIGH_PASS, VX_QSTR_HIGH_PASS},
    {{&synthio_filter_mode_type}, SYNTHIO_BAND_PASS, VX_QSTR_BAND_PASS},
    {{&synthio_filter_mode_type}, SYNTHIO_NOTCH, VX_QSTR_NOTCH},
    {{&synthio_filter_mode_type}, SYNTHIO_PEAKING_EQ, VX_QSTR_PEAKING_EQ},
    {{&synthio_filter_mode_type}, SYNTHIO_LOW_SHELF, VX_QSTR_LOW_SHELF},
    {{&synthio_filter_mode_type}, SYNTHIO_HIGH_SHELF, VX_QSTR_HIGH_SHELF},
};

// Each entry picks its object by enum value, so the order of this table is free. The order of
// filter_modes is not: an object has to sit at the index equal to its own value, or a name here
// would lead to another mode.
static const vx_rom_map_elem_t filter_mode_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_LOW_PASS), VX_ROM_PTR(&filter_modes[SYNTHIO_LOW_PASS])},
    {VX_ROM_QSTR(VX_QSTR_HIGH_PASS), VX_ROM_PTR(&filter_modes[SYNTHIO_HIGH_PASS])},
    {VX_ROM_QSTR(VX_QSTR_BAND_PASS), VX_ROM_PTR(&filter_modes[SYNTHIO_BAND_PASS])},
    {VX_ROM_QSTR(VX_QSTR_NOTCH), VX_ROM_PTR(&filter_modes[SYNTHIO_NOTCH])},
    {VX_ROM_QSTR(VX_QSTR_LOW_SHELF), VX_ROM_PTR(&filter_modes[SYNTHIO_LOW_SHELF])},
    {VX_ROM_QSTR(VX_QSTR_HIGH_SHELF), VX_ROM_PTR(&filter_modes[SYNTHIO_HIGH_SHELF])},
    {VX_ROM_QSTR(VX_QSTR_PEAKING_EQ), VX_ROM_PTR(&filter_modes[SYNTHIO_PEAKING_EQ])},
};
static VX_DEFINE_CONST_DICT(filter_mode_locals, filter_mode_locals_table);

// There is no make_new slot, so scripts get modes only through the names in the locals dict. A
// value that passes the type check therefore comes from filter_modes and is a valid index into it.
VX_DEFINE_CONST_OBJ_TYPE(synthio_filter_mode_type, VX_QSTR_FilterMode, 0,
    vx_slot_print(synthio_enum_print),
    vx_slot_locals_dict(&filter_mode_locals));

// ---- Biquad -----------------------------------------------------------------------

// Q and A given as numbers must be above zero (no coefficients exist
// otherwise); blocks are limited when they are read.
static vx_obj_t positive_input(vx_obj_t value, qstr name) {
    // f is filled in only when the conversion succeeds, so it is read last in the condition.
    vx_float_t f;
    // Blocks skip the test, since their value can change later. Objects that are neither blocks
    // nor numbers also pass through, and are left to the slot assignment. Writing !(f > 0) instead
    // of f <= 0 rejects NaN as well: 0, -1 and NaN raise, 0.5 passes.
    if (synthio_block_get_proto(value) == nullptr && vx_obj_get_float_maybe(value, &f) && !(f > 0)) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q must be > %d"), name, 0);
    }
    return value;
}

// A of None is unity gain: the peaking and shelf modes then change nothing.
static vx_obj_t gain_input(vx_obj_t value) {
    // None is replaced before the check, so the slot receives a real number, 1.0, and not None.
    return value == vx_const_none ? vx_obj_new_float(1.0f) : positive_input(value, VX_QSTR_A);
}

// Checks the mode, fills in the defaults for Q and A, and leaves the frequency to the construct
// call without a range check of its own here.
static vx_obj_t synthio_biquad_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                        const vx_obj_t *all_args) {
    // The order must match allowed_args, which fills args by position.
    enum { ARG_mode, ARG_frequency, ARG_Q, ARG_A };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_mode, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_frequency, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_Q, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_A, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // This has to come before the next line, which reads the object as an enum record without a
    // check of its own.
    vx_arg_validate_type(args[ARG_mode].u_obj, &synthio_filter_mode_type, VX_QSTR_mode);
    synthio_filter_mode mode = (synthio_filter_mode)VX_OBJ_TO_PTR<synthio_enum_obj_t>(args[ARG_mode].u_obj)->value;
    // VX_OBJ_NULL marks an argument that was not given, since the default is a float object made
    // at run time and not a table constant. An explicit Q=None is not replaced, unlike A=None.
    vx_obj_t Q = args[ARG_Q].u_obj == VX_OBJ_NULL ? vx_obj_new_float(0.7071067f) : args[ARG_Q].u_obj;
    synthio_biquad_t *self = vx_obj_malloc(synthio_biquad_t, &synthio_biquad_type);
    common_hal_synthio_biquad_construct(self, mode, args[ARG_frequency].u_obj, positive_input(Q, VX_QSTR_Q),
        gain_input(args[ARG_A].u_obj));
    return VX_OBJ_FROM_PTR(self);
}

// Indexing by the stored value returns the same object that FilterMode exposes, so identity
// comparison with FilterMode.LOW_PASS works. There is no setter: the mode is fixed at
// construction.
SYNTHIO_GETTER(biquad, mode, synthio_biquad_t, VX_OBJ_FROM_PTR(&filter_modes[self->mode]));
SYNTHIO_PROPERTY(biquad, frequency, synthio_biquad_t, self->f0.obj,
    synthio_block_assign_slot(value, &self->f0, VX_QSTR_frequency));
// Uses the same check as the constructor, and runs it before the slot is touched, so Q = 0 raises
// and the old value stays.
SYNTHIO_PROPERTY(biquad, Q, synthio_biquad_t, self->Q.obj,
    synthio_block_assign_slot(positive_input(value, VX_QSTR_Q), &self->Q, VX_QSTR_Q));
// Assigning None resets the gain to 1.0, exactly as leaving A out of the constructor does.
SYNTHIO_PROPERTY(biquad, A, synthio_biquad_t, self->A.obj,
    synthio_block_assign_slot(gain_input(value), &self->A, VX_QSTR_A));

static const vx_rom_map_elem_t synthio_biquad_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_mode), VX_ROM_PTR(&biquad_mode_obj)},
    {VX_ROM_QSTR(VX_QSTR_frequency), VX_ROM_PTR(&biquad_frequency_obj)},
    {VX_ROM_QSTR(VX_QSTR_Q), VX_ROM_PTR(&biquad_Q_obj)},
    {VX_ROM_QSTR(VX_QSTR_A), VX_ROM_PTR(&biquad_A_obj)},
};
static VX_DEFINE_CONST_DICT(synthio_biquad_locals, synthio_biquad_locals_table);

// The flag goes with the property objects in the locals; FilterMode has none and passes 0. No
// protocol slot is set, unlike LFO and Math, so a Biquad offers no block protocol of its own.
VX_DEFINE_CONST_OBJ_TYPE(synthio_biquad_type, VX_QSTR_Biquad, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(synthio_biquad_make_new),
    vx_slot_locals_dict(&synthio_biquad_locals));
