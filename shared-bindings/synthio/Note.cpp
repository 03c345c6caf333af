// synthio.Note(frequency, *, panning=0, amplitude=1, bend=0, waveform=None,
// waveform_loop_start=0, waveform_loop_end=16384, envelope=None, filter=None,
// ring_frequency=0, ring_bend=0, ring_waveform=None,
// ring_waveform_loop_start=0, ring_waveform_loop_end=16384): argument
// checking, the properties and the type record.
#include "shared-module/synthio/Note.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/__init__.h"

// Builds Note objects and exposes their settings as read/write properties. The constructor first
// gives the plain fields a known state, then sends each argument through the same setter that the
// matching property uses, so construction and later assignment obey the same rules. Settings come
// in two kinds: block slots, which take a number or a block, and plain ones such as frequency,
// filter and waveform, which have setters of their own. Two macros generate the accessors for
// these kinds, and the locals table binds the results to their script names.
static synthio_note_obj_t *note_of(vx_obj_t self) {
    return VX_OBJ_TO_PTR<synthio_note_obj_t>(self);
}

// Accepts 0 to 32767; a value outside raises before the shared setter runs, so the note keeps its
// old frequency.
static void note_set_frequency(synthio_note_obj_t *self, vx_obj_t value) {
    common_hal_synthio_note_set_frequency(self, vx_arg_validate_obj_float_range(value, 0, 32767, VX_QSTR_frequency));
}

// Same range as the main frequency. Zero has to stay legal, because it is the constructor's
// default.
static void note_set_ring_frequency(synthio_note_obj_t *self, vx_obj_t value) {
    common_hal_synthio_note_set_ring_frequency(
        self, vx_arg_validate_obj_float_range(value, 0, 32767, VX_QSTR_ring_frequency));
}

// None or a Biquad.
static void note_set_filter(synthio_note_obj_t *self, vx_obj_t value) {
    // The test comes before the store, so a wrong type leaves the current filter in place.
    if (value != vx_const_none && !vx_obj_is_type(value, &synthio_biquad_type)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_filter, VX_QSTR_Biquad,
            (qstr)vx_obj_get_type(value)->name);
    }
    // Only the reference changes. filter_state is not reset here, so swapping the filter on a live
    // note keeps the state built up so far.
    self->filter_obj = value;
}

static vx_obj_t synthio_note_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                      const vx_obj_t *all_args) {
    // The fourteen indexes must keep the order of allowed_args, since args is filled by position.
    // A new argument has to be added at the same place in both lists.
    enum {
        ARG_frequency, ARG_panning, ARG_amplitude, ARG_bend, ARG_waveform, ARG_waveform_loop_start,
        ARG_waveform_loop_end, ARG_envelope, ARG_filter, ARG_ring_frequency, ARG_ring_bend, ARG_ring_waveform,
        ARG_ring_waveform_loop_start, ARG_ring_waveform_loop_end
    };
    // Only the frequency may be passed by position. The loop ends default to the full
    // SYNTHIO_WAVEFORM_SIZE and not to the length of the waveform that was given.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_frequency, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_panning, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_amplitude, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(1)}},
        {VX_QSTR_bend, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_waveform, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_waveform_loop_start, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_waveform_loop_end, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(SYNTHIO_WAVEFORM_SIZE)}},
        {VX_QSTR_envelope, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_filter, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_ring_frequency, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_ring_bend, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_ring_waveform, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_ring_waveform_loop_start, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_ring_waveform_loop_end, VX_ARG_OBJ | VX_ARG_KW_ONLY,
            {.u_rom_obj = VX_ROM_INT(SYNTHIO_WAVEFORM_SIZE)}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);

    synthio_note_obj_t *self = vx_obj_malloc(synthio_note_obj_t, &synthio_note_type);
    // No argument supplies the rate, so it starts at 0. This line and the next four come before
    // the setters, so that a setter that looks at the note finds defined values and not leftover
    // memory.
    self->sample_rate = 0;
    // None stands for nothing chosen, and is also what the getters return when the matching
    // argument was left out.
    self->waveform_obj = self->envelope_obj = self->ring_waveform_obj = self->filter_obj = vx_const_none;
    // A null pointer with zero length is the state before a waveform is stored; the waveform
    // setters run further down.
    self->waveform_buf = {nullptr, 0, 0};
    self->ring_waveform_buf = {nullptr, 0, 0};
    // Clears the filter's running state once for the new note, whether or not a filter is given.
    synthio_biquad_filter_reset(&self->filter_state);
    // From here on the arguments are stored one by one. If any of them is rejected the constructor
    // raises, and the half-filled note is never returned to the script.
    note_set_frequency(self, args[ARG_frequency].u_obj);
    // Takes a number or a block; the name passed along is the one shown in an error.
    synthio_block_assign_slot(args[ARG_panning].u_obj, &self->panning, VX_QSTR_panning);
    synthio_block_assign_slot(args[ARG_amplitude].u_obj, &self->amplitude, VX_QSTR_amplitude);
    synthio_block_assign_slot(args[ARG_bend].u_obj, &self->bend, VX_QSTR_bend);
    // Stores more than the object: the note also keeps a buffer record for the waveform, which is
    // why this goes through a shared setter and not a plain assignment.
    common_hal_synthio_note_set_waveform(self, args[ARG_waveform].u_obj);
    synthio_block_assign_slot(args[ARG_waveform_loop_start].u_obj, &self->waveform_loop_start,
        VX_QSTR_waveform_loop_start);
    // Start and end are separate slots and are not compared with each other here.
    synthio_block_assign_slot(args[ARG_waveform_loop_end].u_obj, &self->waveform_loop_end, VX_QSTR_waveform_loop_end);
    // Uses the shared setter that the envelope property also calls, so None and invalid envelopes
    // are treated alike in both places.
    common_hal_synthio_note_set_envelope(self, args[ARG_envelope].u_obj);
    note_set_filter(self, args[ARG_filter].u_obj);
    // The ring settings mirror the main ones: a range-checked frequency, a bend slot, a waveform
    // and two loop slots. A change to one group usually needs the same change in the other.
    note_set_ring_frequency(self, args[ARG_ring_frequency].u_obj);
    synthio_block_assign_slot(args[ARG_ring_bend].u_obj, &self->ring_bend, VX_QSTR_ring_bend);
    common_hal_synthio_note_set_ring_waveform(self, args[ARG_ring_waveform].u_obj);
    synthio_block_assign_slot(args[ARG_ring_waveform_loop_start].u_obj, &self->ring_waveform_loop_start,
        VX_QSTR_ring_waveform_loop_start);
    synthio_block_assign_slot(args[ARG_ring_waveform_loop_end].u_obj, &self->ring_waveform_loop_end,
        VX_QSTR_ring_waveform_loop_end);
    return VX_OBJ_FROM_PTR(self);
}

// A read/write property over a block slot of the note.
#define NOTE_SLOT_PROPERTY(field)                                                                             \
    static vx_obj_t note_get_##field(vx_obj_t self) {                                                         \
        return note_of(self)->field.obj;                                                                      \
    }                                                                                                         \
    static VX_DEFINE_CONST_FUN_OBJ_1(note_get_##field##_obj, note_get_##field);                              \
    static vx_obj_t note_set_##field(vx_obj_t self, vx_obj_t value) {                                        \
        synthio_block_assign_slot(value, &note_of(self)->field, VX_QSTR_##field);                            \
        return vx_const_none;                                                                                 \
    }                                                                                                         \
    static VX_DEFINE_CONST_FUN_OBJ_2(note_set_##field##_obj, note_set_##field);                              \
    static const vx_obj_property_t note_##field##_obj = {                                                     \
        {&vx_type_property}, {VX_ROM_PTR(&note_get_##field##_obj), VX_ROM_PTR(&note_set_##field##_obj), vx_const_none}}

// A read/write property whose setter is note_store_<field>(self, value).
#define NOTE_OBJ_PROPERTY(field, getter_expr)                                                                 \
    static vx_obj_t note_get_##field(vx_obj_t self) {                                                         \
        synthio_note_obj_t *n = note_of(self);                                                                \
        return getter_expr;                                                                                   \
    }                                                                                                         \
    static VX_DEFINE_CONST_FUN_OBJ_1(note_get_##field##_obj, note_get_##field);                              \
    static vx_obj_t note_set_##field##_fun(vx_obj_t self, vx_obj_t value) {                                  \
        note_store_##field(note_of(self), value);                                                             \
        return vx_const_none;                                                                                 \
    }                                                                                                         \
    static VX_DEFINE_CONST_FUN_OBJ_2(note_set_##field##_obj, note_set_##field##_fun);                        \
    static const vx_obj_property_t note_##field##_obj = {                                                     \
        {&vx_type_property}, {VX_ROM_PTR(&note_get_##field##_obj), VX_ROM_PTR(&note_set_##field##_obj), vx_const_none}}

// Each line here defines a getter, a setter, their function objects and the property object. For
// panning these are note_get_panning, note_set_panning and note_panning_obj, the last being the
// name the locals table refers to. Reading gives back the stored object, so an assigned block is
// returned itself and not as its current value.
NOTE_SLOT_PROPERTY(panning);
NOTE_SLOT_PROPERTY(amplitude);
NOTE_SLOT_PROPERTY(bend);
NOTE_SLOT_PROPERTY(ring_bend);
// The loop bounds are slots too, so they can be changed, or driven by a block, after the note is
// made.
NOTE_SLOT_PROPERTY(waveform_loop_start);
NOTE_SLOT_PROPERTY(waveform_loop_end);
NOTE_SLOT_PROPERTY(ring_waveform_loop_start);
NOTE_SLOT_PROPERTY(ring_waveform_loop_end);

// These aliases supply the note_store_ names that NOTE_OBJ_PROPERTY builds by pasting. For
// frequency the generated note_set_frequency_fun calls note_store_frequency, which becomes
// note_set_frequency above. They must be defined before the macro is used below, not before it is
// defined.
#define note_store_frequency note_set_frequency
#define note_store_ring_frequency note_set_ring_frequency
#define note_store_filter note_set_filter
// The last three point straight at the shared setters, which do their own checking; the first
// three go through the local functions that check here.
#define note_store_envelope common_hal_synthio_note_set_envelope
#define note_store_waveform common_hal_synthio_note_set_waveform
#define note_store_ring_waveform common_hal_synthio_note_set_ring_waveform

// The getter makes a new float from the stored number, so a frequency assigned as the integer 440
// reads back as 440.0. The n in the expression is the local variable declared inside the macro.
NOTE_OBJ_PROPERTY(frequency, vx_obj_new_float(n->frequency));
NOTE_OBJ_PROPERTY(ring_frequency, vx_obj_new_float(n->ring_frequency));
// Returns the object that was assigned, or None, so identity with the original Biquad is kept.
NOTE_OBJ_PROPERTY(filter, n->filter_obj);
NOTE_OBJ_PROPERTY(envelope, n->envelope_obj);
// Gives back the waveform object itself and not the buffer record derived from it.
NOTE_OBJ_PROPERTY(waveform, n->waveform_obj);
NOTE_OBJ_PROPERTY(ring_waveform, n->ring_waveform_obj);

// Every entry is a property; the note has no methods here. A new setting needs a field, a
// constructor argument with its enum index, a property line and an entry in this table.
static const vx_rom_map_elem_t synthio_note_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_frequency), VX_ROM_PTR(&note_frequency_obj)},
    {VX_ROM_QSTR(VX_QSTR_panning), VX_ROM_PTR(&note_panning_obj)},
    {VX_ROM_QSTR(VX_QSTR_amplitude), VX_ROM_PTR(&note_amplitude_obj)},
    {VX_ROM_QSTR(VX_QSTR_bend), VX_ROM_PTR(&note_bend_obj)},
    {VX_ROM_QSTR(VX_QSTR_waveform), VX_ROM_PTR(&note_waveform_obj)},
    {VX_ROM_QSTR(VX_QSTR_waveform_loop_start), VX_ROM_PTR(&note_waveform_loop_start_obj)},
    {VX_ROM_QSTR(VX_QSTR_waveform_loop_end), VX_ROM_PTR(&note_waveform_loop_end_obj)},
    {VX_ROM_QSTR(VX_QSTR_envelope), VX_ROM_PTR(&note_envelope_obj)},
    {VX_ROM_QSTR(VX_QSTR_filter), VX_ROM_PTR(&note_filter_obj)},
    {VX_ROM_QSTR(VX_QSTR_ring_frequency), VX_ROM_PTR(&note_ring_frequency_obj)},
    {VX_ROM_QSTR(VX_QSTR_ring_bend), VX_ROM_PTR(&note_ring_bend_obj)},
    {VX_ROM_QSTR(VX_QSTR_ring_waveform), VX_ROM_PTR(&note_ring_waveform_obj)},
    {VX_ROM_QSTR(VX_QSTR_ring_waveform_loop_start), VX_ROM_PTR(&note_ring_waveform_loop_start_obj)},
    {VX_ROM_QSTR(VX_QSTR_ring_waveform_loop_end), VX_ROM_PTR(&note_ring_waveform_loop_end_obj)},
};
static VX_DEFINE_CONST_DICT(synthio_note_locals_dict, synthio_note_locals_dict_table);

// The flag goes with the property objects in the locals. No protocol slot is set, so a note offers
// no block protocol: it uses blocks but does not act as one.
VX_DEFINE_CONST_OBJ_TYPE(synthio_note_type, VX_QSTR_Note, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(synthio_note_make_new),
    vx_slot_locals_dict(&synthio_note_locals_dict));
