// audiocore.RawSample(buffer, *, channel_count=1, sample_rate=8000,
// single_buffer=True): argument checking and the type record.
#include "shared-bindings/audiocore/RawSample.h"

#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-module/audiocore/RawSample.h"

// Turns a script's buffer of raw samples into an audio sample object. The constructor checks the
// channel count and rate, derives sample width and signedness from the buffer's typecode, and only
// then allocates the object and passes it on with the format. Entering a with block and the common
// sample fields come from shared audiosample code, while deinit and __exit__ end in the same
// release call.
static vx_obj_t audioio_rawsample_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                           const vx_obj_t *all_args) {
    enum { ARG_buffer, ARG_channel_count, ARG_sample_rate, ARG_single_buffer };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_channel_count, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1}},
        {VX_QSTR_sample_rate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 8000}},
        {VX_QSTR_single_buffer, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = true}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The lower bound also keeps the divisor in the length check below from being zero, and the
    // upper one makes the later cast to uint8_t lossless.
    vx_int_t channel_count = vx_arg_validate_int_range(args[ARG_channel_count].u_int, 1, 2, VX_QSTR_channel_count);
    vx_int_t sample_rate = vx_arg_validate_int_min(args[ARG_sample_rate].u_int, 1, VX_QSTR_sample_rate);

    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(args[ARG_buffer].u_obj, &bufinfo, VX_BUFFER_READ);
    uint8_t bytes_per_sample;
    bool samples_signed;
    // The element type alone decides the format: 'h' gives signed 16-bit samples, 'B' unsigned
    // 8-bit. A bytearray carries its own typecode and is read like 'B'. Other types, such as float
    // arrays, are refused.
    switch (bufinfo.typecode) {
        case 'h':
            bytes_per_sample = 2;
            samples_signed = true;
            break;
        case 'H':
            bytes_per_sample = 2;
            samples_signed = false;
            break;
        case 'b':
            bytes_per_sample = 1;
            samples_signed = true;
            break;
        case 'B':
        case BYTEARRAY_TYPECODE:
            bytes_per_sample = 1;
            samples_signed = false;
            break;
        default:
            vx_raise_ValueError_varg(VX_ERROR_TEXT("%q must be a bytearray or array of type 'h', 'H', 'b', or 'B'"),
                VX_QSTR_buffer);
    }
    bool single_buffer = args[ARG_single_buffer].u_bool;
    // Without single_buffer the data must split into two halves of whole frames. Stereo 16-bit
    // gives a divisor of 2 * 2 * 2 = 8: 24 bytes make two halves of 3 frames, while 20 bytes would
    // leave 2.5 frames in each and are refused. A length of zero passes.
    if (!single_buffer && bufinfo.len % (2 * (size_t)channel_count * bytes_per_sample) != 0) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Length of %q must be an even multiple of channel_count * type_size"),
            VX_QSTR_buffer);
    }
    audioio_rawsample_obj_t *self = vx_obj_malloc(audioio_rawsample_obj_t, &audioio_rawsample_type);
    // The length handed over is in bytes, not samples or frames.
    common_hal_audioio_rawsample_construct(self, args[ARG_buffer].u_obj, static_cast<uint8_t *>(bufinfo.buf),
        (uint32_t)bufinfo.len, bytes_per_sample, samples_signed, (uint8_t)channel_count, (uint32_t)sample_rate,
        single_buffer);
    return VX_OBJ_FROM_PTR(self);
}

// Makes no deinited check of its own, so repeated calls all reach the shared release function.
static vx_obj_t audioio_rawsample_deinit(vx_obj_t self_in) {
    common_hal_audioio_rawsample_deinit(VX_OBJ_TO_PTR<audioio_rawsample_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audioio_rawsample_deinit_obj, audioio_rawsample_deinit);

// Takes self and the three exception values, uses only self, and returns None so that an exception
// is not swallowed.
static vx_obj_t audioio_rawsample___exit__(size_t n_args, const vx_obj_t *args) {
    return audioio_rawsample_deinit(args[0]);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(audioio_rawsample___exit___obj, 4, 4, audioio_rawsample___exit__);

static const vx_rom_map_elem_t audioio_rawsample_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&audioio_rawsample_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&audiosample_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&audioio_rawsample___exit___obj)},
    AUDIOSAMPLE_FIELDS_LOCALS,
};
static VX_DEFINE_CONST_DICT(audioio_rawsample_locals_dict, audioio_rawsample_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(audioio_rawsample_type, VX_QSTR_RawSample, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audioio_rawsample_make_new),
    vx_slot_protocol(&audioio_rawsample_proto),
    vx_slot_locals_dict(&audioio_rawsample_locals_dict));
