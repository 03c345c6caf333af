// jpegio.JpegDecoder(): open(data_source) reads a picture's headers,
// decode(bitmap, ...) puts it into a bitmap region.
#include "shared-bindings/jpegio/JpegDecoder.h"

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/bitmaptools/__init__.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-module/bitmaptools/pixels.h"

// Gives Python a two-step JPEG decoder: open() takes a source and returns the picture's size, and
// decode() draws the picture into a bitmap. The object carries the state between the two, with a
// null decoder meaning that nothing is open. decode() checks its arguments and stores the region
// in the object, where the common_hal code finds it. A finaliser releases the decoder memory of
// objects that are dropped early.
static vx_obj_t jpegdecoder_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                     const vx_obj_t *all_args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 0, false));
    // With a finaliser: the decoder's memory lies outside the collected heap.
    jpegio_jpegdecoder_obj_t *self = vx_obj_malloc_with_finaliser(jpegio_jpegdecoder_obj_t, type);
    // The collector may finalise an object that was never opened, and decode() tests this pointer,
    // so it must not hold leftover memory.
    self->decoder = nullptr;
    self->data_obj = VX_OBJ_NULL;
    self->own_file = false;
    return VX_OBJ_FROM_PTR(self);
}

// Sorts the source by kind: a string is a path to open, then a binary stream is tried, then a
// readable buffer. The order matters for an object that is both stream and buffer, which is read
// as a stream.
static vx_obj_t jpegdecoder_open(vx_obj_t self_in, vx_obj_t source) {
    jpegio_jpegdecoder_obj_t *self = VX_OBJ_TO_PTR<jpegio_jpegdecoder_obj_t>(self_in);
    if (vx_obj_is_str(source)) {
        vx_obj_t args[2] = {source, VX_OBJ_NEW_QSTR(VX_QSTR_rb)};
        vx_obj_t file = vx_call_function_n_kw(VX_OBJ_FROM_PTR(&vx_builtin_open_obj), 2, 0, args);
        // The last argument marks the file as owned by the decoder, since the caller never sees it
        // and could not close it. Streams passed in by the caller are marked false.
        return common_hal_jpegio_jpegdecoder_open(self, file, true, true);
    }
    const vx_stream_p_t *p = vx_get_stream(source);
    // Text streams are turned down because they yield characters rather than raw bytes; they fall
    // through to the buffer test and, failing that, to the TypeError.
    if (p != nullptr && p->read != nullptr && !p->is_text) {
        return common_hal_jpegio_jpegdecoder_open(self, source, true, false);
    }
    vx_buffer_info_t info;
    if (vx_get_buffer(source, &info, VX_BUFFER_READ)) {
        return common_hal_jpegio_jpegdecoder_open(self, source, false, false);
    }
    vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, %q, or %q, not %q"), VX_QSTR_data_source,
                            VX_QSTR_str, VX_QSTR_BytesIO, VX_QSTR_ReadableBuffer, (qstr)vx_obj_get_type(source)->name);
}
static VX_DEFINE_CONST_FUN_OBJ_2(jpegdecoder_open_obj, jpegdecoder_open);

static vx_obj_t jpegdecoder_decode(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_scale, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source, ARG_skip_dest };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_scale, VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_x, VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_y, VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_x1, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_y1, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_x2, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_y2, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_skip_source_index, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_skip_dest_index, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    jpegio_jpegdecoder_obj_t *self = VX_OBJ_TO_PTR<jpegio_jpegdecoder_obj_t>(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // The first positional argument is self, so parsing starts one further on with one argument
    // fewer.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmaptools_bitmap_arg(args[ARG_bitmap].u_obj, VX_QSTR_bitmap);
    vx_int_t scale = vx_arg_validate_int_range(args[ARG_scale].u_int, 0, 3, VX_QSTR_scale);
    // The upper limit is inclusive: a bitmap 160 wide accepts x from 0 to 160.
    vx_int_t x = vx_arg_validate_int_range(args[ARG_x].u_int, 0, bitmap->width, VX_QSTR_x);
    vx_int_t y = vx_arg_validate_int_range(args[ARG_y].u_int, 0, bitmap->height, VX_QSTR_y);
    bitmaptools_rect_t r;
    // x2 and y2 may still be None here; the bitmap's size is passed along for checking the corners
    // and filling in r.
    bitmaptools_validate_coord_range_pair(args[ARG_x1].u_obj, args[ARG_y1].u_obj, args[ARG_x2].u_obj,
                                          args[ARG_y2].u_obj, bitmap->width, bitmap->height, &r);
    // decode() needs an open() before it, as there are no headers or source to work from
    // otherwise.
    if (self->decoder == nullptr) {
        vx_raise_RuntimeError_varg(VX_ERROR_TEXT("%q() without %q()"), VX_QSTR_decode, VX_QSTR_open);
    }
    // Checked now: nothing may raise while the decoder is drawing.
    bitmaptools_check_writable(bitmap);
    // The target, position, region and skip values travel in the object, so all of them must be
    // set before the decode call below, which is given just the scale.
    self->dest = bitmap;
    self->x = x;
    self->y = y;
    self->x1 = r.x1;
    self->y1 = r.y1;
    self->x2 = r.x2;
    self->y2 = r.y2;
    self->skip_source = bitmaptools_skip_arg(args[ARG_skip_source].u_obj);
    self->skip_dest = bitmaptools_skip_arg(args[ARG_skip_dest].u_obj);
    common_hal_jpegio_jpegdecoder_decode(self, (int)scale);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(jpegdecoder_decode_obj, 1, jpegdecoder_decode);

// The collector's finaliser: the decoder's memory is released even when a
// program opens a picture and never decodes it.
static vx_obj_t jpegdecoder___del__(vx_obj_t self_in) {
    jpegio_jpegdecoder_obj_t *self = VX_OBJ_TO_PTR<jpegio_jpegdecoder_obj_t>(self_in);
    jpegio_decoder_close(self->decoder);
    // Cleared so that the freed decoder cannot be used or closed a second time through this
    // object.
    self->decoder = nullptr;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(jpegdecoder___del___obj, jpegdecoder___del__);

// __del__ has to be in this table, as the collector looks the finaliser up by that name.
static const vx_rom_map_elem_t jpegdecoder_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&jpegdecoder___del___obj)},
    {VX_ROM_QSTR(VX_QSTR_open), VX_ROM_PTR(&jpegdecoder_open_obj)},
    {VX_ROM_QSTR(VX_QSTR_decode), VX_ROM_PTR(&jpegdecoder_decode_obj)},
};
static VX_DEFINE_CONST_DICT(jpegdecoder_locals_dict, jpegdecoder_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(jpegio_jpegdecoder_type, VX_QSTR_JpegDecoder, 0,
    vx_slot_make_new(jpegdecoder_make_new),
    vx_slot_locals_dict(&jpegdecoder_locals_dict));
