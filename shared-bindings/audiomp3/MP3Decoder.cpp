// audiomp3.MP3Decoder(file, buffer=None): argument checking, the properties
// and the type record.
#include "shared-bindings/audiomp3/MP3Decoder.h"

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-module/audiomp3/MP3Decoder.h"

// A path is opened for binary reading; a stream must read bytes.
static vx_obj_t binary_stream(vx_obj_t file) {
    // A str goes through Python's own open with mode "rb", so a missing file raises from there.
    // Any other object is taken to be a stream already and only gets checked below.
    if (vx_obj_is_str(file)) {
        file = vx_call_function_2(VX_OBJ_FROM_PTR(&vx_builtin_open_obj), file, VX_OBJ_NEW_QSTR(VX_QSTR_rb));
    }
    // Raises unless the object is a stream that can be read. The text test that follows matters
    // for streams the script opened itself, since decoding needs raw bytes.
    const vx_stream_p_t *proto = vx_get_stream_raise(file, VX_STREAM_OP_READ);
    if (proto->is_text) {
        vx_raise_TypeError(VX_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    return file;
}

// Takes one or two positional arguments and no keywords. The stream and the buffer are both
// checked before the object is allocated, so a bad argument leaves no half-built decoder.
static vx_obj_t audiomp3_mp3file_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                          const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 2, false));
    vx_obj_t stream = binary_stream(args[0]);
    uint8_t *buffer = nullptr;
    size_t buffer_size = 0;
    // An omitted buffer and an explicit None look the same to the construct call: a null pointer
    // with size 0.
    if (n_args >= 2 && args[1] != vx_const_none) {
        vx_buffer_info_t bufinfo;
        vx_get_buffer_raise(args[1], &bufinfo, VX_BUFFER_WRITE);
        buffer = static_cast<uint8_t *>(bufinfo.buf);
        buffer_size = bufinfo.len;
    }
    audiomp3_mp3file_obj_t *self = vx_obj_malloc_with_finaliser(audiomp3_mp3file_obj_t, &audiomp3_mp3file_type);
    // These pointers are cleared before construct runs because construct can raise, and the
    // finaliser would then call deinit on this object. Deinit must find nulls there, not leftover
    // memory contents.
    self->decoder = nullptr;
    self->pcm_buffer[0] = self->pcm_buffer[1] = nullptr;
    self->inbuf.buf = nullptr;
    common_hal_audiomp3_mp3file_construct(self, stream, buffer, buffer_size);
    return VX_OBJ_FROM_PTR(self);
}

// Gate for the methods and properties that need a working decoder. Deinit goes around it, so a
// repeated deinit, or a finaliser run after an explicit one, raises no deinited error from here.
static audiomp3_mp3file_obj_t *live_self(vx_obj_t self_in) {
    audiomp3_mp3file_obj_t *self = VX_OBJ_TO_PTR<audiomp3_mp3file_obj_t>(self_in);
    if (common_hal_audiomp3_mp3file_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static vx_obj_t audiomp3_mp3file_deinit(vx_obj_t self_in) {
    common_hal_audiomp3_mp3file_deinit(VX_OBJ_TO_PTR<audiomp3_mp3file_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomp3_mp3file_deinit_obj, audiomp3_mp3file_deinit);

// The four arguments are self and the three exception values of a with block. Returning None is
// false to Python, so an exception from the block carries on after the decoder is released.
static vx_obj_t audiomp3_mp3file___exit__(size_t n_args, const vx_obj_t *args) {
    return audiomp3_mp3file_deinit(args[0]);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(audiomp3_mp3file___exit___obj, 4, 4, audiomp3_mp3file___exit__);

// The live check comes first, so a released decoder opens no file. The result of open is a stream,
// so binary_stream only checks it and does not open it again.
static vx_obj_t audiomp3_mp3file_open(vx_obj_t self_in, vx_obj_t path) {
    audiomp3_mp3file_obj_t *self = live_self(self_in);
    vx_obj_t stream = vx_call_function_2(VX_OBJ_FROM_PTR(&vx_builtin_open_obj), path, VX_OBJ_NEW_QSTR(VX_QSTR_rb));
    common_hal_audiomp3_mp3file_set_file(self, binary_stream(stream));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(audiomp3_mp3file_open_obj, audiomp3_mp3file_open);

static vx_obj_t audiomp3_mp3file_get_file(vx_obj_t self_in) {
    return live_self(self_in)->stream;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomp3_mp3file_get_file_obj, audiomp3_mp3file_get_file);

// Assigning a str to the file property works as well, since binary_stream opens it just as the
// constructor does.
static vx_obj_t audiomp3_mp3file_set_file(vx_obj_t self_in, vx_obj_t file) {
    audiomp3_mp3file_obj_t *self = live_self(self_in);
    common_hal_audiomp3_mp3file_set_file(self, binary_stream(file));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(audiomp3_mp3file_set_file_obj, audiomp3_mp3file_set_file);

// The three slots are getter, setter and deleter; None in the last one means the attribute cannot
// be deleted.
static const vx_obj_property_t audiomp3_mp3file_file_obj = {{&vx_type_property},
    {VX_ROM_PTR(&audiomp3_mp3file_get_file_obj), VX_ROM_PTR(&audiomp3_mp3file_set_file_obj), vx_const_none}};

static vx_obj_t audiomp3_mp3file_get_rms_level(vx_obj_t self_in) {
    return vx_obj_new_float(common_hal_audiomp3_mp3file_get_rms_level(live_self(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomp3_mp3file_get_rms_level_obj, audiomp3_mp3file_get_rms_level);
// With None as setter, the level is read-only.
static const vx_obj_property_t audiomp3_mp3file_rms_level_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiomp3_mp3file_get_rms_level_obj), vx_const_none, vx_const_none}};

static vx_obj_t audiomp3_mp3file_get_samples_decoded(vx_obj_t self_in) {
    // The unsigned conversion keeps a count with its top bit set from turning negative.
    return vx_obj_new_int_from_uint(common_hal_audiomp3_mp3file_get_samples_decoded(live_self(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(audiomp3_mp3file_get_samples_decoded_obj, audiomp3_mp3file_get_samples_decoded);
static const vx_obj_property_t audiomp3_mp3file_samples_decoded_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&audiomp3_mp3file_get_samples_decoded_obj), vx_const_none, vx_const_none}};

// The finaliser entry and deinit share one function object, so collection and an explicit call
// release the decoder in the same way.
static const vx_rom_map_elem_t audiomp3_mp3file_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_open), VX_ROM_PTR(&audiomp3_mp3file_open_obj)},
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&audiomp3_mp3file_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&audiomp3_mp3file_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&audiosample_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&audiomp3_mp3file___exit___obj)},
    {VX_ROM_QSTR(VX_QSTR_file), VX_ROM_PTR(&audiomp3_mp3file_file_obj)},
    {VX_ROM_QSTR(VX_QSTR_rms_level), VX_ROM_PTR(&audiomp3_mp3file_rms_level_obj)},
    {VX_ROM_QSTR(VX_QSTR_samples_decoded), VX_ROM_PTR(&audiomp3_mp3file_samples_decoded_obj)},
    AUDIOSAMPLE_FIELDS_LOCALS,
};
static VX_DEFINE_CONST_DICT(audiomp3_mp3file_locals_dict, audiomp3_mp3file_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(audiomp3_mp3file_type, VX_QSTR_MP3Decoder, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audiomp3_mp3file_make_new),
    vx_slot_protocol(&audiomp3_mp3file_proto),
    vx_slot_locals_dict(&audiomp3_mp3file_locals_dict));
