// ulab.utils: float arrays from buffers of 16- and 32-bit integers (as ADCs
// and sound drivers deliver them), and the magnitude spectrum.
//
// The buffer's bytes are read with memcpy, so any alignment and any
// offset works; an out array lets a loop convert block after block
// without allocating.
#include <cmath>
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/builtin.h"
#include "py/argcheck.h"

// Turns raw integer samples into float arrays and computes magnitude spectra. The four buffer
// functions are generated by one macro and differ only in the kind they pass to from_buffer, which
// checks its arguments, picks or allocates the output and converts item by item. The spectrum
// works on private copies of its inputs and writes the output last. In both cases a supplied out
// array is filled and returned itself.
enum conv_kind_t : uint8_t { FROM_INT16, FROM_UINT16, FROM_INT32, FROM_UINT32 };

static vx_obj_t from_buffer(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args, uint8_t kind) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_count, VX_ARG_INT, {.u_int = -1}},
        {VX_QSTR_offset, VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_out, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_byteswap, VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[5];
    vx_arg_parse_all(n_args, pos_args, kw_args, 5, allowed_args, args);
    vx_buffer_info_t info;
    vx_get_buffer_raise(args[0].u_obj, &info, VX_BUFFER_READ);
    // Relies on the order of conv_kind_t: the 16-bit kinds must stay ahead of the 32-bit ones.
    size_t isz = kind <= FROM_UINT16 ? 2 : 4;
    vx_int_t offset = args[2].u_int;
    // The offset counts bytes, not items. An offset equal to the length is allowed and leaves zero
    // items; the sign is tested first because the cast would turn a negative value into a huge
    // one.
    if (offset < 0 || (size_t)offset > info.len) {
        vx_raise_msg_varg(&vx_type_ValueError,
            VX_ERROR_TEXT("offset must be non-negative and no greater than buffer length (%d)"), (int)info.len);
    }
    // Only whole items count. A buffer of 11 bytes at offset 2 leaves 9 bytes, so four 16-bit
    // items, and the odd byte is ignored.
    size_t avail = (info.len - (size_t)offset) / isz;
    vx_int_t count = args[1].u_int;
    // Any negative count, including the default, takes everything that fits; an explicit count
    // beyond that is an error and is not shortened.
    size_t n = count < 0 ? avail : (size_t)count;
    if (n > avail) {
        vx_raise_ValueError(VX_ERROR_TEXT("buffer is smaller than requested size"));
    }
    ulab_ndarray_t *out;
    if (args[3].u_obj != vx_const_none) {
        if (!ulab_is_ndarray(args[3].u_obj)) {
            vx_raise_TypeError(VX_ERROR_TEXT("out must be an ndarray"));
        }
        out = VX_OBJ_TO_PTR<ulab_ndarray_t>(args[3].u_obj);
        // The loop below writes n packed floats through a plain pointer, so the size has to match
        // exactly and the elements must be adjacent.
        if (out->dtype != ULAB_FLOAT || out->ndim != 1 || out->size != n || !ulab_is_c_contiguous(out)) {
            vx_raise_ValueError(VX_ERROR_TEXT("out must be a 1-dimensional float array of the converted length"));
        }
        ulab_check_writable(out);
    } else {
        out = ulab_new_1d(ULAB_FLOAT, n);
    }
    const byte *src = static_cast<const byte *>(info.buf) + offset;
    float *dst = reinterpret_cast<float *>(ulab_data(out));
    bool swap = args[4].u_bool;
    for (size_t i = 0; i < n; i++, src += isz) {
        byte b[4];
        memcpy(b, src, isz);
        // The bytes are reversed in the local copy, so the source buffer is not changed. For
        // 4-byte items the loop swaps bytes 0 and 3, then 1 and 2.
        if (swap) {
            for (size_t k = 0; k < isz / 2; k++) {
                byte t = b[k];
                b[k] = b[isz - 1 - k];
                b[isz - 1 - k] = t;
            }
        }
        // Copying into a variable of the exact type decides the sign: the bytes FF FF give -1 as
        // int16_t and 65535 as uint16_t. Both 16-bit types fit a float exactly.
        switch (kind) {
            case FROM_INT16: {
                int16_t v;
                memcpy(&v, b, 2);
                dst[i] = v;
                break;
            }
            case FROM_UINT16: {
                uint16_t v;
                memcpy(&v, b, 2);
                dst[i] = v;
                break;
            }
            case FROM_INT32: {
                int32_t v;
                memcpy(&v, b, 4);
                // A float holds 24 significant bits, so larger values may be rounded: 16777217
                // becomes 16777216. The unsigned case below behaves the same way.
                dst[i] = (float)v;
                break;
            }
            // FROM_UINT32 is the one kind left for this branch, so a new kind needs its own case
            // above.
            default: {
                uint32_t v;
                memcpy(&v, b, 4);
                dst[i] = (float)v;
                break;
            }
        }
    }
    return VX_OBJ_FROM_PTR(out);
}

// Binds one kind to a Python-callable function, and requires at least the buffer argument by
// position.
#define FROM_BUFFER(py_name, kind)                                                              \
    static vx_obj_t utils_##py_name(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) { \
        return from_buffer(n_args, pos_args, kw_args, kind);                                    \
    }                                                                                           \
    static VX_DEFINE_CONST_FUN_OBJ_KW(utils_##py_name##_obj, 1, utils_##py_name)

FROM_BUFFER(from_int16_buffer, FROM_INT16);
FROM_BUFFER(from_uint16_buffer, FROM_UINT16);
FROM_BUFFER(from_int32_buffer, FROM_INT32);
FROM_BUFFER(from_uint32_buffer, FROM_UINT32);

// spectrogram(re, im=None, *, out=None): the magnitude sqrt(re^2 + im^2) of
// the Fourier transform of re (+ i im), 2^k points.
static vx_obj_t utils_spectrogram(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_r, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_im, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_out, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[3];
    vx_arg_parse_all(n_args, pos_args, kw_args, 3, allowed_args, args);
    ulab_ndarray_t *r = ulab_from_obj(args[0].u_obj, ULAB_FLOAT);
    // The dimension test comes first, so size is the length of the single axis when it is checked.
    if (r->ndim != 1 || !ulab_is_power_of_2(r->size)) {
        vx_raise_ValueError(VX_ERROR_TEXT("fft length must be a power of 2"));
    }
    size_t n = r->size;
    ulab_ndarray_t *out;
    if (args[2].u_obj != vx_const_none) {
        out = ulab_float_arg(args[2].u_obj, 1, 1, VX_QSTR_out);
        // Comparing pointers makes sure that out is the very array the caller passed. Had the
        // argument been converted to another array, the results would not reach the caller's one.
        if (out != VX_OBJ_TO_PTR<ulab_ndarray_t>(args[2].u_obj) || out->size != n) {
            vx_raise_ValueError(VX_ERROR_TEXT("out must be a 1-dimensional float array of the converted length"));
        }
        ulab_check_writable(out);
    } else {
        out = ulab_new_1d(ULAB_FLOAT, n);
    }
    // Real and imaginary parts share one block, so re alone is freed at the end and im must not
    // be.
    float *re = m_new(float, 2 * n);
    float *im = re + n;
    // The transform overwrites its operands, so it gets a packed copy and r keeps its contents.
    // Since out is written only after the inputs have been copied, it may be the same array as one
    // of them.
    ulab_conv[r->dtype][ULAB_FLOAT](ulab_data(r), r->strides[0], reinterpret_cast<byte *>(re), 4, n);
    if (args[1].u_obj != vx_const_none) {
        ulab_ndarray_t *i = ulab_from_obj(args[1].u_obj, ULAB_FLOAT);
        if (i->ndim != 1 || i->size != n) {
            vx_raise_ValueError(VX_ERROR_TEXT("real and imaginary parts must be of equal length"));
        }
        ulab_conv[i->dtype][ULAB_FLOAT](ulab_data(i), i->strides[0], reinterpret_cast<byte *>(im), 4, n);
    } else {
        // A purely real signal has zero imaginary parts; the new block has to be cleared
        // explicitly.
        memset(im, 0, n * sizeof(float));
    }
    // Afterwards re and im hold the transform's real and imaginary parts.
    ulab_fft_inplace(re, im, n, false);
    float *o = reinterpret_cast<float *>(ulab_data(out));
    for (size_t k = 0; k < n; k++) {
        // A bin with re = 3 and im = 4 gives 5.
        o[k] = sqrtf(re[k] * re[k] + im[k] * im[k]);
    }
    m_free(re);
    return VX_OBJ_FROM_PTR(out);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(utils_spectrogram_obj, 0, utils_spectrogram);

static const vx_rom_map_elem_t utils_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_ulab_dot_utils)},
    {VX_ROM_QSTR(VX_QSTR_from_int16_buffer), VX_ROM_PTR(&utils_from_int16_buffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_from_int32_buffer), VX_ROM_PTR(&utils_from_int32_buffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_from_uint16_buffer), VX_ROM_PTR(&utils_from_uint16_buffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_from_uint32_buffer), VX_ROM_PTR(&utils_from_uint32_buffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_spectrogram), VX_ROM_PTR(&utils_spectrogram_obj)},
};
static VX_DEFINE_CONST_DICT(utils_globals, utils_globals_table);

// The cast only satisfies the field's non-const pointer type; the dictionary itself is a constant
// and must not be written to.
const vx_obj_module_t ulab_utils_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&utils_globals)};
VX_REGISTER_MODULE(VX_QSTR_ulab_dot_utils, ulab_utils_module);
