// The synthio module: Envelope, EnvelopeState, the enumerations' printing,
// midi_to_hz, voct_to_hz and the module table.
#include "shared-bindings/synthio/__init__.h"

#include <cmath>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/objnamedtuple.h"
#include "py/objseq.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "shared-bindings/synthio/Synthesizer.h"
#include "shared-module/synthio/Biquad.h"
#include "shared-module/synthio/LFO.h"
#include "shared-module/synthio/Math.h"
#include "shared-module/synthio/MidiTrack.h"
#include "shared-module/synthio/Note.h"

// ---- Envelope -------------------------------------------------------------

static const qstr envelope_fields[] = {
    VX_QSTR_attack_time, VX_QSTR_decay_time, VX_QSTR_release_time, VX_QSTR_attack_level, VX_QSTR_sustain_level};

// Builds the five-item tuple behind an Envelope. Arguments may be given by position or by name,
// and a null default marks one that was left out, which then takes its value below. The order of
// the enum, the argument table, items and envelope_fields must agree, because attributes are read
// by position.
static vx_obj_t envelope_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_attack_time, ARG_decay_time, ARG_release_time, ARG_attack_level, ARG_sustain_level };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_attack_time, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_decay_time, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_release_time, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_attack_level, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_sustain_level, VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The helper receives the default along with the object. Times may be 0 but not negative.
    vx_float_t attack_time = vx_arg_validate_obj_float_non_negative(args[ARG_attack_time].u_obj, 0.1f, VX_QSTR_attack_time);
    vx_float_t decay_time = vx_arg_validate_obj_float_non_negative(args[ARG_decay_time].u_obj, 0.05f, VX_QSTR_decay_time);
    vx_float_t release_time =
        vx_arg_validate_obj_float_non_negative(args[ARG_release_time].u_obj, 0.2f, VX_QSTR_release_time);
    vx_obj_t attack_in = args[ARG_attack_level].u_obj;
    vx_obj_t sustain_in = args[ARG_sustain_level].u_obj;
    // The range helper takes no default, so a missing level is handled here: 1.0 for attack and
    // 0.8 for sustain. Given levels must lie from 0 to 1.
    vx_float_t attack_level =
        attack_in == VX_OBJ_NULL ? 1.0f : vx_arg_validate_obj_float_range(attack_in, 0, 1, VX_QSTR_attack_level);
    vx_float_t sustain_level =
        sustain_in == VX_OBJ_NULL ? 0.8f : vx_arg_validate_obj_float_range(sustain_in, 0, 1, VX_QSTR_sustain_level);
    // All five floats are created before the tuple is allocated, so no allocation happens while
    // the tuple is only partly filled.
    vx_obj_t items[] = {vx_obj_new_float(attack_time), vx_obj_new_float(decay_time), vx_obj_new_float(release_time),
        vx_obj_new_float(attack_level), vx_obj_new_float(sustain_level)};
    // Allocating with the type passed in, not the plain tuple type, is what makes the result an
    // Envelope.
    vx_obj_tuple_t *o = vx_obj_malloc_var(vx_obj_tuple_t, items, vx_obj_t, 5, type);
    o->len = 5;
    for (size_t i = 0; i < 5; i++) {
        o->items[i] = items[i];
    }
    return VX_OBJ_FROM_PTR(o);
}

// Prints the class name and then lets the tuple helper add each field name with its value, paired
// by position.
static void envelope_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_printf(print, "%q", VX_QSTR_Envelope);
    vx_obj_attrtuple_print_helper(print, envelope_fields, VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in));
}

// Fields read as the items; other names go on to the tuple methods.
static void envelope_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    // A non-null dest[0] on entry means a store or a delete, not a read. Both are refused, which
    // keeps an Envelope immutable like a tuple.
    if (dest[0] != VX_OBJ_NULL) {
        vx_raise_AttributeError(VX_ERROR_TEXT("can't set attribute"));
    }
    for (size_t i = 0; i < VX_ARRAY_SIZE(envelope_fields); i++) {
        if (envelope_fields[i] == attr) {
            dest[0] = VX_OBJ_TO_PTR<vx_obj_tuple_t>(self_in)->items[i];
            return;
        }
    }
    // The sentinel tells the runtime to go on searching in the locals dictionary; without it an
    // unknown name would end the lookup here.
    dest[1] = VX_OBJ_SENTINEL;
}

// Most slots reuse the tuple functions, so indexing, iteration and len work as on a tuple. The
// flag lets equality be tried against other types, so an Envelope can be compared with a plain
// tuple.
VX_DEFINE_CONST_OBJ_TYPE(synthio_envelope_type, VX_QSTR_Envelope, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_make_new(envelope_make_new),
    vx_slot_print(envelope_print),
    vx_slot_unary_op(vx_obj_tuple_unary_op),
    vx_slot_binary_op(vx_obj_tuple_binary_op),
    vx_slot_attr(envelope_attr),
    vx_slot_subscr(vx_obj_tuple_subscr),
    vx_slot_iter(vx_obj_tuple_getiter),
    vx_slot_parent(&vx_type_tuple),
    vx_slot_locals_dict(&vx_namedtuple_locals_dict));

// ---- Enumerations ----------------------------------------------------------------

void synthio_enum_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    // The class name is read from the object's own type, so one function serves every enumeration
    // that uses this struct.
    const synthio_enum_obj_t *o = VX_OBJ_TO_PTR<const synthio_enum_obj_t>(self_in);
    vx_printf(print, "%q.%q.%q", VX_QSTR_synthio, (qstr)o->base.type->name, (qstr)o->name);
}

// ---- EnvelopeState --------------------------------------------------------------

struct synthio_enum_t {
    // This struct has no value field, unlike synthio_enum_obj_t, so its members need their own
    // print function; the shared one would read the name from the wrong place.
    vx_obj_base_t base;
    qstr name;
};

static void envelope_state_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_printf(print, "%q.%q.%q", VX_QSTR_synthio, VX_QSTR_EnvelopeState, VX_OBJ_TO_PTR<synthio_enum_t>(self_in)->name);
}

// Declared early to break a circle: the type needs the dictionary, the dictionary needs the
// members, and the members need the type. For the same reason the definition below is not static.
extern const vx_obj_dict_t envelope_state_locals_dict;

VX_DEFINE_CONST_OBJ_TYPE(synthio_envelope_state_type, VX_QSTR_EnvelopeState, 0,
    vx_slot_print(envelope_state_print),
    vx_slot_locals_dict(&envelope_state_locals_dict));

// Entries are found by state number, so their order must match the SYNTHIO_ENVELOPE_STATE values.
static const synthio_enum_t envelope_states[] = {
    {{&synthio_envelope_state_type}, VX_QSTR_ATTACK},
    {{&synthio_envelope_state_type}, VX_QSTR_DECAY},
    {{&synthio_envelope_state_type}, VX_QSTR_SUSTAIN},
    {{&synthio_envelope_state_type}, VX_QSTR_RELEASE},
};

static const vx_rom_map_elem_t envelope_state_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_ATTACK), VX_ROM_PTR(&envelope_states[SYNTHIO_ENVELOPE_STATE_ATTACK])},
    {VX_ROM_QSTR(VX_QSTR_DECAY), VX_ROM_PTR(&envelope_states[SYNTHIO_ENVELOPE_STATE_DECAY])},
    {VX_ROM_QSTR(VX_QSTR_SUSTAIN), VX_ROM_PTR(&envelope_states[SYNTHIO_ENVELOPE_STATE_SUSTAIN])},
    {VX_ROM_QSTR(VX_QSTR_RELEASE), VX_ROM_PTR(&envelope_states[SYNTHIO_ENVELOPE_STATE_RELEASE])},
};
VX_DEFINE_CONST_DICT(envelope_state_locals_dict, envelope_state_locals_table);

// Returns the one fixed member for a state, with no allocation, so scripts can compare states by
// identity. The state is used as an index without a range check and must be one of the four
// values.
vx_obj_t synthio_envelope_state_obj(envelope_state_e state) {
    return VX_OBJ_FROM_PTR(&envelope_states[state]);
}

// ---- Note numbers ---------------------------------------------------------------

// 8372 Hz (MIDI note 120) times 2^(v - 7), in single precision.
static vx_float_t voct_to_hz(vx_float_t v) {
    // Each whole step in v doubles the frequency: v = 7 gives 8372 Hz, v = 1 gives 8372 / 64 =
    // 130.8 Hz and v = 0 gives 8372 / 128 = 65.4 Hz.
    return 8372.0f * powf(2.0f, v - 7.0f);
}

static vx_obj_t synthio_voct_to_hz(vx_obj_t v) {
    return vx_obj_new_float(voct_to_hz(vx_arg_validate_type_float(v, VX_QSTR_ctrl)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_voct_to_hz_obj, synthio_voct_to_hz);

static vx_obj_t synthio_midi_to_hz(vx_obj_t n) {
    // Twelve note numbers make one octave, and subtracting 3 lines the scales up: note 120 gives
    // 10 - 3 = 7, hence 8372 Hz, and note 69 gives 2.75, hence about 440 Hz. Fractional note
    // numbers work too.
    return vx_obj_new_float(voct_to_hz(vx_arg_validate_type_float(n, VX_QSTR_midi_note) / 12.0f - 3.0f));
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_midi_to_hz_obj, synthio_midi_to_hz);

// Names that scripts see in the module. waveform_max_length is stored as a plain integer, so
// reading it needs no call.
static const vx_rom_map_elem_t synthio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_synthio)},
    {VX_ROM_QSTR(VX_QSTR_Synthesizer), VX_ROM_PTR(&synthio_synthesizer_type)},
    {VX_ROM_QSTR(VX_QSTR_Note), VX_ROM_PTR(&synthio_note_type)},
    {VX_ROM_QSTR(VX_QSTR_Envelope), VX_ROM_PTR(&synthio_envelope_type)},
    {VX_ROM_QSTR(VX_QSTR_EnvelopeState), VX_ROM_PTR(&synthio_envelope_state_type)},
    {VX_ROM_QSTR(VX_QSTR_LFO), VX_ROM_PTR(&synthio_lfo_type)},
    {VX_ROM_QSTR(VX_QSTR_Math), VX_ROM_PTR(&synthio_math_type)},
    {VX_ROM_QSTR(VX_QSTR_MathOperation), VX_ROM_PTR(&synthio_math_operation_type)},
    {VX_ROM_QSTR(VX_QSTR_Biquad), VX_ROM_PTR(&synthio_biquad_type)},
    {VX_ROM_QSTR(VX_QSTR_FilterMode), VX_ROM_PTR(&synthio_filter_mode_type)},
    {VX_ROM_QSTR(VX_QSTR_MidiTrack), VX_ROM_PTR(&synthio_miditrack_type)},
    {VX_ROM_QSTR(VX_QSTR_from_file), VX_ROM_PTR(&synthio_from_file_obj)},
    {VX_ROM_QSTR(VX_QSTR_midi_to_hz), VX_ROM_PTR(&synthio_midi_to_hz_obj)},
    {VX_ROM_QSTR(VX_QSTR_voct_to_hz), VX_ROM_PTR(&synthio_voct_to_hz_obj)},
    {VX_ROM_QSTR(VX_QSTR_waveform_max_length), VX_ROM_INT(SYNTHIO_WAVEFORM_SIZE)},
};
static VX_DEFINE_CONST_DICT(synthio_module_globals, synthio_module_globals_table);

// The module record takes a non-const dictionary pointer, hence the cast. The dictionary itself is
// constant and must not be written through it.
const vx_obj_module_t synthio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&synthio_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_synthio, synthio_module);
