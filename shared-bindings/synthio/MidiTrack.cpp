// synthio.MidiTrack(buffer, tempo, *, sample_rate=11025, waveform=None,
// envelope=None) and synthio.from_file(file, *, sample_rate=11025,
// waveform=None, envelope=None): argument checking, the properties and the
// type record.
#include "shared-module/synthio/MidiTrack.h"

#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objint.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-bindings/synthio/__init__.h"

// Makes MidiTrack samples from a buffer of track bytes or, through from_file, from an open file.
// The constructor checks the numbers, copies the bytes and passes the copy with the waveform and
// envelope to the shared construct function; from_file checks its arguments and leaves reading and
// building to the shared loader. Once a track has been deinited, tempo and error_location raise
// instead of touching it, because both go through live_track. Calling deinit and leaving a with
// block lead to the same release call.
static vx_obj_t synthio_miditrack_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                           const vx_obj_t *all_args) {
    // The order must follow allowed_args, which fills args by position.
    enum { ARG_buffer, ARG_tempo, ARG_sample_rate, ARG_waveform, ARG_envelope };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_tempo, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_sample_rate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 11025}},
        {VX_QSTR_waveform, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_envelope, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_buffer_info_t bufinfo;
    // Raises if the object offers no readable buffer. bufinfo only points at the caller's memory,
    // so it is used just until the copy below is made.
    vx_get_buffer_raise(args[ARG_buffer].u_obj, &bufinfo, VX_BUFFER_READ);
    // Both numbers are checked before any memory is taken. The minimum of 1 also rules out
    // negative values, which the casts to uint32_t below would turn into huge ones.
    vx_int_t tempo = vx_arg_validate_int_min(args[ARG_tempo].u_int, 1, VX_QSTR_tempo);
    vx_int_t sample_rate = vx_arg_validate_int_min(args[ARG_sample_rate].u_int, 1, VX_QSTR_sample_rate);
    // The track keeps its own copy: the caller may change or resize theirs.
    uint8_t *track = static_cast<uint8_t *>(m_malloc(bufinfo.len > 0 ? bufinfo.len : 1));
    // For an empty buffer the block is one byte long but nothing is copied, and the length passed
    // on stays 0.
    memcpy(track, bufinfo.buf, bufinfo.len);
    synthio_miditrack_obj_t *self = vx_obj_malloc(synthio_miditrack_obj_t, &synthio_miditrack_type);
    common_hal_synthio_miditrack_construct(self, track, (uint32_t)bufinfo.len, (uint32_t)tempo,
        (uint32_t)sample_rate, args[ARG_waveform].u_obj, args[ARG_envelope].u_obj);
    return VX_OBJ_FROM_PTR(self);
}

// Gate for the properties: returns the track, or raises if it was deinited. It must be called
// before a field is read.
static synthio_miditrack_obj_t *live_track(vx_obj_t self_in) {
    synthio_miditrack_obj_t *self = VX_OBJ_TO_PTR<synthio_miditrack_obj_t>(self_in);
    if (common_hal_synthio_miditrack_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Does not go through live_track, so a repeated deinit does not raise the deinited error from
// here.
static vx_obj_t synthio_miditrack_deinit(vx_obj_t self_in) {
    common_hal_synthio_miditrack_deinit(VX_OBJ_TO_PTR<synthio_miditrack_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_miditrack_deinit_obj, synthio_miditrack_deinit);

// Receives the object, exception type, exception value and traceback, hence exactly four
// arguments, and uses only the first. The None it returns lets an exception from the with block
// carry on.
static vx_obj_t synthio_miditrack___exit__(size_t n_args, const vx_obj_t *args) {
    return synthio_miditrack_deinit(args[0]);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(synthio_miditrack___exit___obj, 4, 4, synthio_miditrack___exit__);

// Reading and writing both pass through live_track. A new tempo must be at least 1, the same limit
// as in the constructor.
SYNTHIO_PROPERTY(miditrack, tempo, synthio_miditrack_obj_t, vx_obj_new_int_from_uint(live_track(self_in)->tempo),
    common_hal_synthio_miditrack_set_tempo(
        live_track(self_in), (uint32_t)vx_arg_validate_int_min(vx_obj_get_int(value), 1, VX_QSTR_tempo)));

static vx_obj_t synthio_miditrack_get_error_location(vx_obj_t self_in) {
    synthio_miditrack_obj_t *self = live_track(self_in);
    // A negative location means that no error was recorded and shows as None. Location 0 is a real
    // position, so callers should compare with None and not test for truth.
    return self->error_location < 0 ? vx_const_none : VX_OBJ_NEW_SMALL_INT(self->error_location);
}
static VX_DEFINE_CONST_FUN_OBJ_1(synthio_miditrack_get_error_location_obj, synthio_miditrack_get_error_location);
// The three entries are getter, setter and deleter; None in the last two makes the property
// read-only.
static const vx_obj_property_t synthio_miditrack_error_location_obj = {{&vx_type_property},
    {VX_ROM_PTR(&synthio_miditrack_get_error_location_obj), vx_const_none, vx_const_none}};

static const vx_rom_map_elem_t synthio_miditrack_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&synthio_miditrack_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&audiosample_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&synthio_miditrack___exit___obj)},
    {VX_ROM_QSTR(VX_QSTR_tempo), VX_ROM_PTR(&miditrack_tempo_obj)},
    {VX_ROM_QSTR(VX_QSTR_error_location), VX_ROM_PTR(&synthio_miditrack_error_location_obj)},
    AUDIOSAMPLE_FIELDS_LOCALS,
};
static VX_DEFINE_CONST_DICT(synthio_miditrack_locals, synthio_miditrack_locals_table);

VX_DEFINE_CONST_OBJ_TYPE(synthio_miditrack_type, VX_QSTR_MidiTrack, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(synthio_miditrack_make_new),
    vx_slot_protocol(&synthio_miditrack_proto),
    vx_slot_locals_dict(&synthio_miditrack_locals));

// ---- from_file -------------------------------------------------------------------------

static vx_obj_t synthio_from_file(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // The order must follow allowed_args. Unlike the constructor there is no tempo argument.
    enum { ARG_file, ARG_sample_rate, ARG_waveform, ARG_envelope };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_file, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_sample_rate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 11025}},
        {VX_QSTR_waveform, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_envelope, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // Only the byte-mode file type is let through, so a file opened in text mode is refused here
    // and not misread later.
    if (!vx_obj_is_type(args[ARG_file].u_obj, &vx_type_vfs_fat_fileio)) {
        vx_raise_TypeError(VX_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    vx_int_t sample_rate = vx_arg_validate_int_min(args[ARG_sample_rate].u_int, 1, VX_QSTR_sample_rate);
    // Checked before the file is read.
    synthio_synth_parse_envelope(args[ARG_envelope].u_obj);
    // The parse is run for its checks alone: wave is dropped afterwards, and the original waveform
    // object is what gets passed on.
    vx_buffer_info_t wave;
    synthio_synth_parse_waveform(&wave, args[ARG_waveform].u_obj);
    // The file is first read in this call, so the argument errors above leave its position where
    // it was.
    return synthio_miditrack_from_file(args[ARG_file].u_obj, (uint32_t)sample_rate, args[ARG_waveform].u_obj,
        args[ARG_envelope].u_obj);
}
VX_DEFINE_CONST_FUN_OBJ_KW(synthio_from_file_obj, 1, synthio_from_file);
