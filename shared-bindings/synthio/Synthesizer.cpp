// synthio.Synthesizer(*, sample_rate=11025, channel_count=1, waveform=None,
// envelope=None): argument checking, the note methods and the type record.
#include "shared-bindings/synthio/Synthesizer.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-bindings/synthio/__init__.h"
#include "shared-module/synthio/Note.h"
#include "shared-module/synthio/Synthesizer.h"

// Exposes a synthesizer to scripts: each entry point turns script arguments into checked values
// and passes them to the common_hal functions that do the work. Note arguments go through
// for_each_note, which takes one note or many, checks each with validate_note and hands it to a
// press or release function. Apart from the constructor, deinit and __exit__, the entry points
// defined here fetch their object through live_self, which raises once it has been deinitialised.
// The locals table gathers the methods and property records, and the type record at the end joins
// it to the constructor and the protocol record.
static vx_obj_t synthio_synthesizer_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                             const vx_obj_t *all_args) {
    // The parser fills args by table position, so these indices must stay in the same order as the
    // rows of allowed_args.
    enum { ARG_sample_rate, ARG_channel_count, ARG_waveform, ARG_envelope };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sample_rate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 11025}},
        {VX_QSTR_channel_count, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1}},
        {VX_QSTR_waveform, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_envelope, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Both limits are checked before the object is allocated, so a bad value raises with nothing
    // created. The minimum of 1 also protects the cast to uint32_t below: -1 would otherwise turn
    // into 4294967295.
    vx_int_t sample_rate = vx_arg_validate_int_min(args[ARG_sample_rate].u_int, 1, VX_QSTR_sample_rate);
    vx_int_t channel_count = vx_arg_validate_int_range(args[ARG_channel_count].u_int, 1, 2, VX_QSTR_channel_count);
    synthio_synthesizer_obj_t *self = vx_obj_malloc(synthio_synthesizer_obj_t, &synthio_synthesizer_type);
    // Must come before the construct call, since clearing the field afterwards would wipe anything
    // that call stores in it.
    self->blocks = VX_OBJ_NULL;
    common_hal_synthio_synthesizer_construct(self, (uint32_t)sample_rate, (int)channel_count,
        args[ARG_waveform].u_obj, args[ARG_envelope].u_obj);
    return VX_OBJ_FROM_PTR(self);
}

// Converts the script object to its struct and raises if it was deinitialised, so callers can use
// the result without a check of their own. Any new method that touches the synthesizer's state
// should start here.
static synthio_synthesizer_obj_t *live_self(vx_obj_t self_in) {
    synthio_synthesizer_obj_t *self = VX_OBJ_TO_PTR<synthio_synthesizer_obj_t>(self_in);
    if (common_hal_synthio_synthesizer_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// A note: an integer 0-127 or a Note.
static vx_obj_t validate_note(vx_obj_t note) {
    // Small integers carry their value in the object word itself, so the common case is checked
    // without a conversion. 0 and 127 pass; -1 and 128 raise.
    if (vx_obj_is_small_int(note)) {
        vx_arg_validate_int_range(VX_OBJ_SMALL_INT_VALUE(note), 0, 127, VX_QSTR_note);
        return note;
    }
    // Catches integers held outside the small form, so that they meet the same 0-127 limit before
    // the type test below.
    if (vx_obj_is_int(note)) {
        vx_arg_validate_int_range(vx_obj_get_int(note), 0, 127, VX_QSTR_note);
    }
    // Whatever is left must be a Note. A float such as 60.0 raises here, with its own type named
    // in the message.
    if (!vx_obj_is_type(note, &synthio_note_type)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), VX_QSTR_note, VX_QSTR_int,
            VX_QSTR_Note, (qstr)vx_obj_get_type(note)->name);
    }
    return note;
}

// A type counts as iterable if it has an iterator or can be indexed, since indexing alone is
// enough for the runtime to step through an object.
static bool is_iterable(vx_obj_t obj) {
    const vx_obj_type_t *type = vx_obj_get_type(obj);
    return VX_OBJ_TYPE_HAS_SLOT(type, iter) || VX_OBJ_TYPE_HAS_SLOT(type, subscr);
}

// Calls fn for the one note given, or for each note of an iterable.
static void for_each_note(synthio_synthesizer_obj_t *self, vx_obj_t notes,
                          void (*fn)(synthio_synthesizer_obj_t *, vx_obj_t)) {
    // Single notes are tested first, so press(60) makes one call. A value that is neither a note
    // nor iterable, such as None, also takes this branch, so that validate_note raises the error
    // that names the accepted types.
    if (vx_obj_is_int(notes) || vx_obj_is_type(notes, &synthio_note_type) || !is_iterable(notes)) {
        fn(self, validate_note(notes));
        return;
    }
    vx_obj_iter_buf_t iter_buf;
    // The iterator may live inside iter_buf on this stack frame, so it must not be kept after the
    // function returns.
    vx_obj_t iterable = vx_getiter(notes, &iter_buf);
    vx_obj_t item;
    // Each item is checked just before it is used, not in a pass beforehand. With (60, 200), fn
    // runs for 60 and then 200 raises, leaving the first call in effect. An empty iterable makes
    // no calls.
    while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
        fn(self, validate_note(item));
    }
}

// Restarts each LFO given (one, or an iterable of them).
static void retrigger_block(vx_obj_t block) {
    const synthio_block_proto_t *proto = synthio_block_get_proto(block);
    // Two cases raise the same TypeError: an object that is no block at all, and a block whose
    // protocol has no retrigger function.
    if (proto == nullptr || proto->retrigger == nullptr) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_retrigger, VX_QSTR_LFO,
            (qstr)vx_obj_get_type(block)->name);
    }
    proto->retrigger(block);
}

// Accepts one block or an iterable of blocks. The block test comes first, so a block is never
// stepped through as a sequence, and a value that is neither goes to retrigger_block for its
// TypeError.
static void retrigger_all(vx_obj_t blocks) {
    if (synthio_block_get_proto(blocks) != nullptr || !is_iterable(blocks)) {
        retrigger_block(blocks);
        return;
    }
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iterable = vx_getiter(blocks, &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
        retrigger_block(item);
    }
}

// Starts one note or several. The argument defaults to an empty tuple, so press() with nothing
// given is valid and does nothing.
static vx_obj_t synthio_synthesizer_press(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_notes };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_notes, VX_ARG_OBJ, {.u_rom_obj = vx_const_empty_tuple}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // The first positional argument is the object itself, so parsing starts one further on. The
    // function object's minimum of one argument guarantees that pos_args[0] exists.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    for_each_note(live_self(pos_args[0]), args[ARG_notes].u_obj, common_hal_synthio_synthesizer_press);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(synthio_synthesizer_press_obj, 1, synthio_synthesizer_press);

// Works as press does, with the same forms of argument and the same empty default, but hands each
// note to the release function.
static vx_obj_t synthio_synthesizer_release(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_notes };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_notes, VX_ARG_OBJ, {.u_rom_obj = vx_const_empty_tuple}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    for_each_note(live_self(pos_args[0]), args[ARG_notes].u_obj, common_hal_synthio_synthesizer_release);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(synthio_synthesizer_release_obj, 1, synthio_synthesizer_release);

// Releases first, then presses, then restarts the LFOs given.
static vx_obj_t synthio_synthesizer_change(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_release, ARG_press, ARG_retrigger };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_release, VX_ARG_OBJ, {.u_rom_obj = vx_const_empty_tuple}},
        {VX_QSTR_press, VX_ARG_OBJ, {.u_rom_obj = vx_const_empty_tuple}},
        {VX_QSTR_retrigger, VX_ARG_OBJ, {.u_rom_obj = vx_const_empty_tuple}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The object is checked once, after parsing, and the same pointer then serves all three steps.
    synthio_synthesizer_obj_t *self = live_self(pos_args[0]);
    // Releasing first lets the same note appear in both arguments: release=60 with press=60 ends
    // the old note and then starts it again. The steps are not undone on failure, so release=60
    // with press=200 releases 60 before the range error.
    for_each_note(self, args[ARG_release].u_obj, common_hal_synthio_synthesizer_release);
    for_each_note(self, args[ARG_press].u_obj, common_hal_synthio_synthesizer_press);
    retrigger_all(args[ARG_retrigger].u_obj);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(synthio_synthesizer_change_obj, 1, synthio_synthesizer_change);

// Takes no note argument; which notes are sounding is left to the common_hal function.
static vx_obj_t synthio_synthesizer_release_all(vx_obj_t self_in) {
    common_hal_synthio_synthesizer_release_all(live_self(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_synthesizer_release_all_obj, synthio_synthesizer_release_all);

static vx_obj_t synthio_synthesizer_release_all_then_press(size_t n_args, const vx_obj_t *pos_args,
                                                           vx_map_t *kw_args) {
    enum { ARG_press };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_press, VX_ARG_OBJ, {.u_rom_obj = vx_const_empty_tuple}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    synthio_synthesizer_obj_t *self = live_self(pos_args[0]);
    // Runs before the press argument is looked at, so an invalid note there raises only after
    // everything has been released. With no argument this method acts like release_all.
    common_hal_synthio_synthesizer_release_all(self);
    for_each_note(self, args[ARG_press].u_obj, common_hal_synthio_synthesizer_press);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(synthio_synthesizer_release_all_then_press_obj, 1,
    synthio_synthesizer_release_all_then_press);

// The note is passed on as given; validate_note plays no part on this path.
static vx_obj_t synthio_synthesizer_note_info(vx_obj_t self_in, vx_obj_t note) {
    return common_hal_synthio_synthesizer_note_info(live_self(self_in), note);
}
static VX_DEFINE_CONST_FUN_OBJ_2(synthio_synthesizer_note_info_obj, synthio_synthesizer_note_info);

// Takes the object directly instead of through live_self, so calling it on an object already
// deinitialised does not raise the deinited error here.
static vx_obj_t synthio_synthesizer_deinit(vx_obj_t self_in) {
    common_hal_synthio_synthesizer_deinit(VX_OBJ_TO_PTR<synthio_synthesizer_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_synthesizer_deinit_obj, synthio_synthesizer_deinit);

// Leaving a with block deinitialises the object. The exception details in the other arguments are
// ignored, and returning None lets an exception carry on.
static vx_obj_t synthio_synthesizer___exit__(size_t n_args, const vx_obj_t *args) {
    return synthio_synthesizer_deinit(args[0]);
}
// Exactly four arguments: the object, then the exception type, value and traceback that a with
// statement passes.
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(synthio_synthesizer___exit___obj, 4, 4, synthio_synthesizer___exit__);

static vx_obj_t synthio_synthesizer_get_envelope(vx_obj_t self_in) {
    return live_self(self_in)->synth.envelope_obj;
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_synthesizer_get_envelope_obj, synthio_synthesizer_get_envelope);

// The live check comes before the new envelope is stored in the inner synth state, the same place
// the getter reads from.
static vx_obj_t synthio_synthesizer_set_envelope(vx_obj_t self_in, vx_obj_t envelope) {
    synthio_synth_envelope_set(&live_self(self_in)->synth, envelope);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(synthio_synthesizer_set_envelope_obj, synthio_synthesizer_set_envelope);

// The three slots are getter, setter and deleter; None in the last means the attribute cannot be
// deleted.
static const vx_obj_property_t synthio_synthesizer_envelope_obj = {{&vx_type_property},
    {VX_ROM_PTR(&synthio_synthesizer_get_envelope_obj), VX_ROM_PTR(&synthio_synthesizer_set_envelope_obj),
        vx_const_none}};

static vx_obj_t synthio_synthesizer_get_pressed(vx_obj_t self_in) {
    return common_hal_synthio_synthesizer_get_pressed_notes(live_self(self_in));
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_synthesizer_get_pressed_obj, synthio_synthesizer_get_pressed);

// None in the setter slot makes this property read-only. The blocks and max_polyphony records
// below do the same.
static const vx_obj_property_t synthio_synthesizer_pressed_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&synthio_synthesizer_get_pressed_obj), vx_const_none, vx_const_none}};

static vx_obj_t synthio_synthesizer_get_blocks(vx_obj_t self_in) {
    return live_self(self_in)->blocks;
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_synthesizer_get_blocks_obj, synthio_synthesizer_get_blocks);

static const vx_obj_property_t synthio_synthesizer_blocks_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&synthio_synthesizer_get_blocks_obj), vx_const_none, vx_const_none}};

static vx_obj_t synthio_synthesizer_get_max_polyphony(vx_obj_t self_in) {
    // Called only for its check; the result is a constant that does not depend on the object.
    live_self(self_in);
    return VX_OBJ_NEW_SMALL_INT(SYNTHIO_MAX_CHANNELS);
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_synthesizer_get_max_polyphony_obj, synthio_synthesizer_get_max_polyphony);

static const vx_obj_property_t synthio_synthesizer_max_polyphony_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&synthio_synthesizer_get_max_polyphony_obj), vx_const_none, vx_const_none}};

// change and release_then_press are two names for one function object, so an edit to that function
// alters both. The closing macro adds the fields shared with other audio sample types.
static const vx_rom_map_elem_t synthio_synthesizer_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_press), VX_ROM_PTR(&synthio_synthesizer_press_obj)},
    {VX_ROM_QSTR(VX_QSTR_release), VX_ROM_PTR(&synthio_synthesizer_release_obj)},
    {VX_ROM_QSTR(VX_QSTR_change), VX_ROM_PTR(&synthio_synthesizer_change_obj)},
    {VX_ROM_QSTR(VX_QSTR_release_then_press), VX_ROM_PTR(&synthio_synthesizer_change_obj)},
    {VX_ROM_QSTR(VX_QSTR_release_all), VX_ROM_PTR(&synthio_synthesizer_release_all_obj)},
    {VX_ROM_QSTR(VX_QSTR_release_all_then_press), VX_ROM_PTR(&synthio_synthesizer_release_all_then_press_obj)},
    {VX_ROM_QSTR(VX_QSTR_note_info), VX_ROM_PTR(&synthio_synthesizer_note_info_obj)},
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&synthio_synthesizer_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&audiosample_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&synthio_synthesizer___exit___obj)},
    {VX_ROM_QSTR(VX_QSTR_envelope), VX_ROM_PTR(&synthio_synthesizer_envelope_obj)},
    {VX_ROM_QSTR(VX_QSTR_pressed), VX_ROM_PTR(&synthio_synthesizer_pressed_obj)},
    {VX_ROM_QSTR(VX_QSTR_blocks), VX_ROM_PTR(&synthio_synthesizer_blocks_obj)},
    {VX_ROM_QSTR(VX_QSTR_max_polyphony), VX_ROM_PTR(&synthio_synthesizer_max_polyphony_obj)},
    AUDIOSAMPLE_FIELDS_LOCALS,
};
static VX_DEFINE_CONST_DICT(synthio_synthesizer_locals_dict, synthio_synthesizer_locals_dict_table);

// The protocol slot is how other code reaches the synthesizer as an audio source, apart from the
// methods scripts call.
VX_DEFINE_CONST_OBJ_TYPE(synthio_synthesizer_type, VX_QSTR_Synthesizer, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(synthio_synthesizer_make_new),
    vx_slot_protocol(&synthio_synthesizer_proto),
    vx_slot_locals_dict(&synthio_synthesizer_locals_dict));
