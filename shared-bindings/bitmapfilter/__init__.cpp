// bitmapfilter: argument checks for the image filters, the weight records,
// and the look-up tables built by calling Python functions.
#include "shared-bindings/bitmapfilter/__init__.h"

#include <cmath>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objarray.h"
#include "py/objnamedtuple.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/Palette.h"

// Script-facing layer for filters on 16-bit bitmaps. A filter entry point parses its arguments,
// checks the bitmap and the optional mask, converts the script's other values to plain C data and
// hands everything to a common_hal_bitmapfilter function. The four named tuple types are the
// weight forms that mix accepts, and their type decides how the fields are placed. Look-up tables
// are filled by calling a Python function once per entry, and blend can reuse a table made earlier
// by blend_precompute. The filters return the bitmap they changed, so calls can be nested.
VX_DEFINE_CONST_NAMEDTUPLE_TYPE(bitmapfilter_channel_scale_type, VX_QSTR_ChannelScale, VX_QSTR_r, VX_QSTR_g,
                                VX_QSTR_b);
VX_DEFINE_CONST_NAMEDTUPLE_TYPE(bitmapfilter_channel_scale_offset_type, VX_QSTR_ChannelScaleOffset, VX_QSTR_r,
                                VX_QSTR_r_add, VX_QSTR_g, VX_QSTR_g_add, VX_QSTR_b, VX_QSTR_b_add);
VX_DEFINE_CONST_NAMEDTUPLE_TYPE(bitmapfilter_channel_mixer_type, VX_QSTR_ChannelMixer, VX_QSTR_rr, VX_QSTR_rg,
                                VX_QSTR_rb, VX_QSTR_gr, VX_QSTR_gg, VX_QSTR_gb, VX_QSTR_br, VX_QSTR_bg, VX_QSTR_bb);
VX_DEFINE_CONST_NAMEDTUPLE_TYPE(bitmapfilter_channel_mixer_offset_type, VX_QSTR_ChannelMixerOffset, VX_QSTR_rr,
                                VX_QSTR_rg, VX_QSTR_rb, VX_QSTR_r_add, VX_QSTR_gr, VX_QSTR_gg, VX_QSTR_gb,
                                VX_QSTR_g_add, VX_QSTR_br, VX_QSTR_bg, VX_QSTR_bb, VX_QSTR_b_add);

// A 16-bit bitmap argument.
static displayio_bitmap_t *bitmap16_arg(vx_obj_t obj, qstr name) {
    // The type test must come before the pointer conversion, which does not look at what it
    // converts. The name is passed along so that the error can say which argument was wrong.
    vx_arg_validate_type(obj, &displayio_bitmap_type, name);
    displayio_bitmap_t *b = VX_OBJ_TO_PTR<displayio_bitmap_t>(obj);
    // Tested before the depth is read, so a released bitmap is reported as released and not as one
    // of the wrong depth.
    if (common_hal_displayio_bitmap_deinited(b)) {
        raise_deinited_error();
    }
    // The tables built for the filters assume 5, 6 and 5 bits per channel in one 16-bit pixel, so
    // other depths are turned away here.
    if (b->bits_per_value != 16) {
        vx_raise_ValueError(VX_ERROR_TEXT("unsupported bitmap depth"));
    }
    return b;
}

// An optional mask of the bitmap's size.
static displayio_bitmap_t *mask_arg(vx_obj_t obj, const displayio_bitmap_t *bitmap) {
    // None becomes a null pointer, which is how the filters are told that there is no mask.
    if (obj == vx_const_none) {
        return nullptr;
    }
    vx_arg_validate_type(obj, &displayio_bitmap_type, VX_QSTR_mask);
    displayio_bitmap_t *m = VX_OBJ_TO_PTR<displayio_bitmap_t>(obj);
    if (common_hal_displayio_bitmap_deinited(m)) {
        raise_deinited_error();
    }
    // Both sides must agree exactly, so that each bitmap pixel has a mask pixel at the same
    // position.
    if (m->width != bitmap->width || m->height != bitmap->height) {
        vx_raise_ValueError(VX_ERROR_TEXT("Mask bitmap size must match the other bitmaps"));
    }
    return m;
}

// Maps a table index to the 0 .. 1 input of a Python function, with both ends included: index 21
// of 63 gives 0.333 and index 63 gives 1.0. The maximum must not be 0.
static float rnd_input(uint32_t i, uint32_t max) {
    return (float)i / (float)max;
}

// Round to nearest, halves away from zero, limited to 0 .. max.
static uint8_t table_entry(float v, int32_t max) {
    // The test is written as not greater than 0 so that a NaN also gives 0. Values above the
    // maximum are cut before the integer conversion, which therefore only sees numbers that fit.
    // With max 31, 2.5 gives 3, -4 gives 0 and 40 gives 31.
    float r = roundf(v);
    return (uint8_t)(!(r > 0.0f) ? 0 : r > (float)max ? max : (int32_t)r);
}

// Applies a square grid of integer weights. The weights are copied to a temporary C array, and the
// factor is worked out from their sum when the script gives none.
static vx_obj_t bitmapfilter_morph(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_weights, ARG_mul, ARG_add, ARG_threshold, ARG_offset, ARG_invert, ARG_mask };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_weights, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mul, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_add, VX_ARG_OBJ, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_threshold, VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_offset, VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_invert, VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_mask, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16_arg(args[ARG_bitmap].u_obj, VX_QSTR_bitmap);
    size_t count;
    vx_obj_t *items;
    vx_obj_get_array(args[ARG_weights].u_obj, &count, &items);
    // Finds the smallest n whose square reaches the count. Nine weights stop at 3, ten stop at 4,
    // and an empty sequence leaves n at 1.
    size_t n = 1;
    while (n * n < count) {
        n++;
    }
    // Ten weights fail because 16 is not 10, and none fail because 1 is not 0. Sixteen pass the
    // square test but fail as even: a grid needs a middle cell to sit on the pixel.
    if (n * n != count || n % 2 == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("weights must be a sequence with an odd square number of elements (usually 9 or 25)"));
    }
    int32_t *weights = static_cast<int32_t *>(m_malloc_without_collect(count * sizeof(int32_t)));
    // The sum is 64 bits wide so that adding many large 32-bit weights cannot overflow it.
    int64_t sum = 0;
    for (size_t i = 0; i < count; i++) {
        weights[i] = vx_obj_get_int(items[i]);
        sum += weights[i];
    }
    // The default factor scales the weights to a total of 1, which keeps overall brightness: nine
    // weights of 1 give 1/9. Weights that cancel out, such as eight of -1 around an 8, sum to 0,
    // and the factor is then 1 to avoid dividing by zero.
    float mul = args[ARG_mul].u_obj != vx_const_none ? vx_obj_get_float(args[ARG_mul].u_obj)
                : sum == 0 ? 1.0f : 1.0f / (float)sum;
    float add = vx_obj_get_float(args[ARG_add].u_obj);
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, bitmap);
    common_hal_bitmapfilter_morph(bitmap, mask, weights, (int32_t)n, mul, add, args[ARG_threshold].u_bool,
                                  args[ARG_offset].u_int, args[ARG_invert].u_bool);
    // The array is released as soon as the filter returns, so the filter must not keep the
    // pointer.
    m_free(weights);
    return args[ARG_bitmap].u_obj;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_morph_obj, 0, bitmapfilter_morph);

// Reads one field of a weight record. The index is not checked, so callers must have settled the
// record's type, and with it its length, first.
static float weight(vx_obj_t tuple, size_t i) {
    return vx_obj_get_float(VX_OBJ_TO_PTR<vx_obj_tuple_t>(tuple)->items[i]);
}

// Converts any of the four weight records to one layout of three rows, one for each output
// channel, with four columns: the red, green and blue factors and then the offset.
static vx_obj_t bitmapfilter_mix(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_weights, ARG_mask };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_weights, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mask, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16_arg(args[ARG_bitmap].u_obj, VX_QSTR_bitmap);
    vx_obj_t w = args[ARG_weights].u_obj;
    // Starts with all twelve weights at zero, so the short records only need to set the places
    // they have a field for.
    bitmapfilter_mix_weights_t m = {};
    if (vx_obj_is_type(w, &bitmapfilter_channel_scale_type)) {
        // Scale factors lie on the diagonal, at 4 * row + row: places 0, 5 and 10. Each channel
        // then depends on itself alone.
        m.w[0] = weight(w, 0);
        m.w[5] = weight(w, 1);
        m.w[10] = weight(w, 2);
    } else if (vx_obj_is_type(w, &bitmapfilter_channel_scale_offset_type)) {
        // The record alternates factor and offset, so its fields go to the diagonal and to the
        // last column, places 3, 7 and 11.
        m.w[0] = weight(w, 0);
        m.w[3] = weight(w, 1);
        m.w[5] = weight(w, 2);
        m.w[7] = weight(w, 3);
        m.w[10] = weight(w, 4);
        m.w[11] = weight(w, 5);
    } else if (vx_obj_is_type(w, &bitmapfilter_channel_mixer_type)) {
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) {
                // The record has three fields per row while the target has four places, so the
                // offset column is stepped over. Field 5, gb, is row 1 and column 2 and lands in
                // place 6.
                m.w[4 * row + col] = weight(w, (size_t)(3 * row + col));
            }
        }
    } else if (vx_obj_is_type(w, &bitmapfilter_channel_mixer_offset_type)) {
        // This record already lists each row with its offset last, so its twelve fields match the
        // layout one for one.
        for (int i = 0; i < 12; i++) {
            m.w[i] = weight(w, (size_t)i);
        }
    } else {
        // A plain tuple ends up here too, even with a fitting length, because the field order is
        // known only from the record type.
        vx_raise_TypeError_varg(VX_ERROR_TEXT("weights must be an object of type %q, %q, %q, or %q, not %q "),
                                VX_QSTR_ChannelScale, VX_QSTR_ChannelScaleOffset, VX_QSTR_ChannelMixer,
                                VX_QSTR_ChannelMixerOffset, (qstr)vx_obj_get_type(w)->name);
    }
    common_hal_bitmapfilter_mix(bitmap, mask_arg(args[ARG_mask].u_obj, bitmap), &m);
    return args[ARG_bitmap].u_obj;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_mix_obj, 0, bitmapfilter_mix);

// Passes the threshold on as a float, without limiting it here.
static vx_obj_t bitmapfilter_solarize(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_threshold, ARG_mask };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_threshold, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_mask, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16_arg(args[ARG_bitmap].u_obj, VX_QSTR_bitmap);
    // None means the middle of the 0 .. 1 scale.
    float threshold = args[ARG_threshold].u_obj == vx_const_none ? 0.5f : vx_obj_get_float(args[ARG_threshold].u_obj);
    common_hal_bitmapfilter_solarize(bitmap, mask_arg(args[ARG_mask].u_obj, bitmap), threshold);
    return args[ARG_bitmap].u_obj;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_solarize_obj, 0, bitmapfilter_solarize);

// A table of max + 1 entries: rnd(max * f(i / max)), limited to 0 .. max.
static void fill_table(vx_obj_t f, uint8_t *table, uint32_t max) {
    // The upper bound is included, so the table must hold max + 1 bytes: 32 for a maximum of 31
    // and 64 for 63.
    for (uint32_t i = 0; i <= max; i++) {
        vx_obj_t r = vx_call_function_1(f, vx_obj_new_float(rnd_input(i, max)));
        // The result is scaled before rounding. For a function returning 1 - x and a maximum of
        // 31, entry 0 becomes 31 and entry 31 becomes 0. Results outside 0 .. 1 are cut by
        // table_entry.
        table[i] = table_entry((float)max * vx_obj_get_float(r), (int32_t)max);
    }
}

// Replaces channel values through tables. The Python functions run only while the tables are
// built, 128 calls in total, however large the bitmap is.
static vx_obj_t bitmapfilter_lookup(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_lookup, ARG_mask };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_lookup, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mask, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16_arg(args[ARG_bitmap].u_obj, VX_QSTR_bitmap);
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, bitmap);
    vx_obj_t f[3];
    vx_obj_t lookup = args[ARG_lookup].u_obj;
    // Only a tuple is split into red, green and blue functions, and it must have exactly three
    // items. Any other object is taken as one function for all channels.
    if (vx_obj_is_type(lookup, &vx_type_tuple)) {
        size_t n;
        vx_obj_t *items;
        vx_obj_get_array(lookup, &n, &items);
        vx_arg_validate_length(n, 3, VX_QSTR_lookup);
        f[0] = items[0];
        f[1] = items[1];
        f[2] = items[2];
    } else {
        f[0] = f[1] = f[2] = lookup;
    }
    // Green has 6 bits in a 16-bit pixel and so needs 64 entries; red and blue have 5 bits and
    // need 32.
    uint8_t red[32], green[64], blue[32];
    fill_table(f[0], red, 31);
    fill_table(f[1], green, 63);
    fill_table(f[2], blue, 31);
    common_hal_bitmapfilter_lookup(bitmap, mask, red, green, blue);
    return args[ARG_bitmap].u_obj;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_lookup_obj, 0, bitmapfilter_lookup);

// Turns the palette into 256 ready-made 16-bit pixels first, so the filter itself only has to look
// colours up.
static vx_obj_t bitmapfilter_false_color(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_palette, ARG_mask };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_palette, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mask, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_bitmap_t *bitmap = bitmap16_arg(args[ARG_bitmap].u_obj, VX_QSTR_bitmap);
    vx_arg_validate_type(args[ARG_palette].u_obj, &displayio_palette_type, VX_QSTR_palette);
    displayio_palette_t *palette = VX_OBJ_TO_PTR<displayio_palette_t>(args[ARG_palette].u_obj);
    // The loop below reads exactly 256 colours, so a shorter palette must be refused before it.
    vx_arg_validate_length(palette->color_count, 256, VX_QSTR_palette);
    uint16_t table[256];
    for (int i = 0; i < 256; i++) {
        uint32_t c = palette->colors[i].rgb888;
        // Keeps the top 5, 6 and 5 bits of the 8-bit channels. For 0xFF8040, red 255 gives 31,
        // green 128 gives 32 and blue 64 gives 8, which pack to 0xFC08.
        table[i] = (uint16_t)(((c >> 19) & 0x1f) << 11 | ((c >> 10) & 0x3f) << 5 | ((c >> 3) & 0x1f));
    }
    common_hal_bitmapfilter_false_color(bitmap, mask_arg(args[ARG_mask].u_obj, bitmap), table);
    return args[ARG_bitmap].u_obj;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_false_color_obj, 0, bitmapfilter_false_color);

// table[i * 64 + j] = rnd(f(i / 63, j / 63) * 63), f limited to 0 .. 1.
static void precompute(vx_obj_t f, uint8_t *table) {
    // Calls the function for all 4096 pairs, and the first argument selects the row. An averaging
    // function at i = 63 and j = 0 returns 0.5; 31.5 rounds to 32 and is stored at index 4032.
    for (uint32_t i = 0; i < 64; i++) {
        for (uint32_t j = 0; j < 64; j++) {
            float v = vx_obj_get_float(vx_call_function_2(f, vx_obj_new_float(rnd_input(i, 63)),
                                                          vx_obj_new_float(rnd_input(j, 63))));
            // Limits the result before scaling, and the negated test sends a NaN to 0.
            v = !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;
            table[i * 64 + j] = table_entry(v * 63.0f, 63);
        }
    }
}

// Builds a blend table once, so that several blend calls can share it without calling the Python
// function again.
static vx_obj_t bitmapfilter_blend_precompute(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_lookup, ARG_table };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_lookup, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_table, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t table = args[ARG_table].u_obj;
    // A table passed by the script is filled in place and returned; only when there is none is a
    // new bytearray made.
    if (table == vx_const_none) {
        table = vx_obj_new_bytearray(4096, nullptr);
    }
    vx_buffer_info_t info;
    // The buffer must be writable and exactly 4096 bytes, 64 rows of 64, since precompute writes
    // that many without checking.
    vx_get_buffer_raise(table, &info, VX_BUFFER_WRITE);
    vx_arg_validate_length(info.len, 4096, VX_QSTR_table);
    precompute(args[ARG_lookup].u_obj, static_cast<uint8_t *>(info.buf));
    return table;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_blend_precompute_obj, 0, bitmapfilter_blend_precompute);

// Combines two bitmaps into a third. Three depth and size checks could fail in different ways, so
// the loops keep the argument names and order to report the first one at fault.
static vx_obj_t bitmapfilter_blend(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_dest, ARG_src1, ARG_src2, ARG_lookup, ARG_mask };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_dest, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_src1, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_src2, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_lookup, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_mask, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args, pos_args, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t objs[3] = {args[ARG_dest].u_obj, args[ARG_src1].u_obj, args[ARG_src2].u_obj};
    const qstr names[3] = {VX_QSTR_dest, VX_QSTR_src1, VX_QSTR_src2};
    displayio_bitmap_t *b[3];
    for (int i = 0; i < 3; i++) {
        vx_arg_validate_type(objs[i], &displayio_bitmap_type, names[i]);
        b[i] = VX_OBJ_TO_PTR<displayio_bitmap_t>(objs[i]);
        if (common_hal_displayio_bitmap_deinited(b[i])) {
            raise_deinited_error();
        }
    }
    // The sources are compared with the destination, so the single depth test after this loop
    // covers all three bitmaps.
    for (int i = 1; i < 3; i++) {
        if (b[i]->width != b[0]->width || b[i]->height != b[0]->height ||
            b[i]->bits_per_value != b[0]->bits_per_value) {
            vx_raise_ValueError(VX_ERROR_TEXT("bitmap size and depth must match"));
        }
    }
    if (b[0]->bits_per_value != 16) {
        vx_raise_ValueError(VX_ERROR_TEXT("unsupported bitmap depth"));
    }
    displayio_bitmap_t *mask = mask_arg(args[ARG_mask].u_obj, b[0]);
    vx_obj_t lookup = args[ARG_lookup].u_obj;
    // Holds the table when the lookup is a function. It lives on the stack for this call only, so
    // the result is not kept for the next blend.
    uint8_t computed[4096];
    const uint8_t *table;
    vx_buffer_info_t info;
    // A buffer is tried first and used directly, without a copy. An object that gives no readable
    // buffer is treated as a function and costs 4096 calls.
    if (vx_get_buffer(lookup, &info, VX_BUFFER_READ)) {
        vx_arg_validate_length(info.len, 4096, VX_QSTR_lookup);
        table = static_cast<const uint8_t *>(info.buf);
    } else {
        precompute(lookup, computed);
        table = computed;
    }
    common_hal_bitmapfilter_blend(b[0], b[1], b[2], mask, table);
    return args[ARG_dest].u_obj;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(bitmapfilter_blend_obj, 0, bitmapfilter_blend);

// The record types are published next to the filters because scripts need them to build the
// weights for mix.
static const vx_rom_map_elem_t bitmapfilter_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_bitmapfilter)},
    {VX_ROM_QSTR(VX_QSTR_morph), VX_ROM_PTR(&bitmapfilter_morph_obj)},
    {VX_ROM_QSTR(VX_QSTR_mix), VX_ROM_PTR(&bitmapfilter_mix_obj)},
    {VX_ROM_QSTR(VX_QSTR_solarize), VX_ROM_PTR(&bitmapfilter_solarize_obj)},
    {VX_ROM_QSTR(VX_QSTR_lookup), VX_ROM_PTR(&bitmapfilter_lookup_obj)},
    {VX_ROM_QSTR(VX_QSTR_false_color), VX_ROM_PTR(&bitmapfilter_false_color_obj)},
    {VX_ROM_QSTR(VX_QSTR_blend_precompute), VX_ROM_PTR(&bitmapfilter_blend_precompute_obj)},
    {VX_ROM_QSTR(VX_QSTR_blend), VX_ROM_PTR(&bitmapfilter_blend_obj)},
    {VX_ROM_QSTR(VX_QSTR_ChannelScale), VX_ROM_PTR(&bitmapfilter_channel_scale_type)},
    {VX_ROM_QSTR(VX_QSTR_ChannelScaleOffset), VX_ROM_PTR(&bitmapfilter_channel_scale_offset_type)},
    {VX_ROM_QSTR(VX_QSTR_ChannelMixer), VX_ROM_PTR(&bitmapfilter_channel_mixer_type)},
    {VX_ROM_QSTR(VX_QSTR_ChannelMixerOffset), VX_ROM_PTR(&bitmapfilter_channel_mixer_offset_type)},
};
static VX_DEFINE_CONST_DICT(bitmapfilter_module_globals, bitmapfilter_module_globals_table);

extern const vx_obj_module_t bitmapfilter_module;
const vx_obj_module_t bitmapfilter_module = {{&vx_type_module},
                                             const_cast<vx_obj_dict_t *>(&bitmapfilter_module_globals)};
VX_REGISTER_MODULE(VX_QSTR_bitmapfilter, bitmapfilter_module);
