// The image filters, in integer and fixed-point arithmetic.
#include "shared-bindings/bitmapfilter/__init__.h"

#include <cmath>
#include <cstring>

#include "py/runtime.h"
#include "shared-module/bitmaptools/pixels.h"
#include "supervisor/port_heap.h"

namespace {

// Channels are wide signed integers so weighted sums and negative weights need no casts. unpack
// yields 0..31, 0..63 and 0..31, and pack expects the same ranges back.
struct rgb_t {
    int32_t r, g, b;  // 5, 6 and 5 bits
};

VX_ALWAYS_INLINE uint16_t *row_of(displayio_bitmap_t *b, int32_t y) {
    return reinterpret_cast<uint16_t *>(b->data + (size_t)b->stride * (uint32_t)y);
}

VX_ALWAYS_INLINE uint32_t swap16(uint32_t v) {
    return ((v & 0xff) << 8) | ((v >> 8) & 0xff);
}

VX_ALWAYS_INLINE rgb_t unpack(uint32_t stored) {
    uint32_t c = swap16(stored);
    return {(int32_t)(c >> 11), (int32_t)((c >> 5) & 63), (int32_t)(c & 31)};
}

// Nothing is masked off here, so callers limit each channel first: a green of 64 would set the
// lowest red bit, and a blue of 32 the lowest green bit.
VX_ALWAYS_INLINE uint16_t pack(int32_t r, int32_t g, int32_t b) {
    return (uint16_t)swap16((uint32_t)r << 11 | (uint32_t)g << 5 | (uint32_t)b);
}

VX_ALWAYS_INLINE int32_t clamp(int64_t v, int32_t hi) {
    return v < 0 ? 0 : v > hi ? hi : (int32_t)v;
}

// Repeats the top bits at the bottom so that full scale stays full scale: 31 becomes 248 | 7 =
// 255, where a plain shift would stop at 248.
VX_ALWAYS_INLINE int32_t r8(int32_t r) {
    return (r << 3) | (r >> 2);
}

VX_ALWAYS_INLINE int32_t g8(int32_t g) {
    return (g << 2) | (g >> 4);
}

// The weights add up to 128, so the shift by 7 keeps the result in 0..255, with white giving
// exactly 255. That makes it a valid index into a 256-entry table.
VX_ALWAYS_INLINE int32_t luma(rgb_t c) {
    return (38 * r8(c.r) + 75 * g8(c.g) + 15 * r8(c.b)) >> 7;
}

// A null mask means that every pixel is filtered.
VX_ALWAYS_INLINE bool masked(const displayio_bitmap_t *mask, int32_t x, int32_t y) {
    return mask != nullptr && displayio_bitmap_read(mask, (uint32_t)x, (uint32_t)y) != 0;
}

// Round to nearest, halves away from zero.
int32_t rnd(float v) {
    // The limits are tested before the cast because converting an out-of-range float to an integer
    // is undefined. As a float, 2147483647 rounds to 2^31, hence the >=.
    float r = roundf(v);
    return r >= 2147483647.0f ? 2147483647 : r <= -2147483648.0f ? INT32_MIN : (int32_t)r;
}

void mark_all(displayio_bitmap_t *b) {
    bitmaptools_mark(b, 0, 0, b->width, b->height);
}

// The scratch rows of morph, kept in the port heap between calls.
uint16_t *scratch;
size_t scratch_size;

// The buffer only grows, and growing discards the old contents. A failed allocation resets the
// size to 0, so the next call tries again instead of using a null buffer.
uint16_t *scratch_rows(size_t bytes) {
    if (bytes > scratch_size) {
        port_free(scratch);
        scratch = static_cast<uint16_t *>(port_malloc(bytes, false));
        scratch_size = scratch == nullptr ? 0 : bytes;
        if (scratch == nullptr) {
            vx_raise_MemoryError();
        }
    }
    return scratch;
}

}  // namespace

// Convolves in place. The weights form a square of 2k + 1 rows and columns, read row by row from
// the top left, so n must be odd for the layout to match.
void common_hal_bitmapfilter_morph(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const int32_t *weights,
                                   int32_t n, float mul, float add, bool threshold, int32_t offset, bool invert) {
    bitmaptools_check_writable(bitmap);
    int32_t k = n / 2;
    int32_t w = bitmap->width, h = bitmap->height;
    if (w == 0 || h == 0) {
        return;
    }
    int64_t m = rnd(mul * 65536.0f);
    // 4128768 is 63 * 65536. An add of 0.5 gives 31.5 in 16.16 fixed point, which raises red and
    // blue by 31 and green, where b is doubled, by 63.
    int64_t b = rnd(add * 4128768.0f);
    // Results for rows y - k .. y wait in the scratch ring until no later
    // row reads their originals.
    size_t ring = (size_t)k + 1;
    uint16_t *out = scratch_rows(ring * (size_t)w * sizeof(uint16_t));
    for (int32_t y = 0; y < h; y++) {
        if (y >= (int32_t)ring) {
            // Row y - k - 1 is read by no row from y on; its slot takes row y.
            int32_t done = y - (int32_t)ring;
            // With n = 3 the ring has 2 rows: at y = 2, row 0 is copied back from slot 0, which
            // row 2 then overwrites. The copy must therefore come first.
            memcpy(row_of(bitmap, done), out + (size_t)(done % ring) * w, (size_t)w * sizeof(uint16_t));
        }
        uint16_t *dst = out + (size_t)(y % ring) * w;
        const uint16_t *src = row_of(bitmap, y);
        for (int32_t x = 0; x < w; x++) {
            if (masked(mask, x, y)) {
                // Whole rows are copied back from the ring, so a masked pixel has to be carried
                // over too. Its colour still counts in its neighbours' sums.
                dst[x] = src[x];
                continue;
            }
            int64_t sr = 0, sg = 0, sb = 0;
            const int32_t *wt = weights;
            for (int32_t j = -k; j <= k; j++) {
                // Positions beyond the border repeat the nearest edge pixel, so all weights are
                // used at the edges as well.
                int32_t yy = y + j < 0 ? 0 : y + j >= h ? h - 1 : y + j;
                const uint16_t *line = row_of(bitmap, yy);
                for (int32_t i = -k; i <= k; i++, wt++) {
                    int32_t xx = x + i < 0 ? 0 : x + i >= w ? w - 1 : x + i;
                    rgb_t c = unpack(line[xx]);
                    sr += (int64_t)*wt * c.r;
                    sg += (int64_t)*wt * c.g;
                    sb += (int64_t)*wt * c.b;
                }
            }
            // For n = 3, weights of 1 and mul = 1/9, m is 7282. Nine reds of 31 give 279 * 7282 >>
            // 16 = 31, so a flat area keeps its colour.
            int32_t r = clamp((b + m * sr) >> 16, 31);
            int32_t g = clamp((2 * b + m * sg) >> 16, 63);
            int32_t bl = clamp((b + m * sb) >> 16, 31);
            if (threshold) {
                // A filtered luma of 100 with offset 10 against an original of 95 gives 90 < 95,
                // hence white, or black when inverted. Both values read the same byte-swapped, so
                // pack is not needed.
                bool t = (luma({r, g, bl}) - offset < luma(unpack(src[x]))) != invert;
                dst[x] = t ? 0xFFFF : 0;
            } else {
                dst[x] = pack(r, g, bl);
            }
        }
    }
    // The last rows are still in the ring: for h = 5 and 2 ring rows, these are rows 3 and 4. A
    // bitmap shorter than the ring starts at row 0.
    for (int32_t y = h - (int32_t)ring > 0 ? h - (int32_t)ring : 0; y < h; y++) {
        memcpy(row_of(bitmap, y), out + (size_t)(y % ring) * w, (size_t)w * sizeof(uint16_t));
    }
    mark_all(bitmap);
}

void common_hal_bitmapfilter_mix(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
                                 const bitmapfilter_mix_weights_t *weights) {
    bitmaptools_check_writable(bitmap);
    // The scales that make each term land on the output channel's bits.
    static const float scales[12] = {
        65536.0f, 32768.0f, 65536.0f, 31.0f * 65535.0f,
        131072.0f, 65536.0f, 131072.0f, 63.0f * 65535.0f,
        65536.0f, 32768.0f, 65536.0f, 31.0f * 65535.0f,
    };
    int64_t f[12];
    for (int i = 0; i < 12; i++) {
        // Green has twice the steps of red and blue, so its weight is halved on the way to them: a
        // weight of 1 turns green 63 into 63 * 32768 >> 16 = 31.
        f[i] = rnd(weights->w[i] * scales[i]);
    }
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint16_t *row = row_of(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            rgb_t c = unpack(row[x]);
            int32_t r = clamp((f[0] * c.r + f[1] * c.g + f[2] * c.b + f[3]) >> 16, 31);
            int32_t g = clamp((f[4] * c.r + f[5] * c.g + f[6] * c.b + f[7]) >> 16, 63);
            int32_t b = clamp((f[8] * c.r + f[9] * c.g + f[10] * c.b + f[11]) >> 16, 31);
            row[x] = pack(r, g, b);
        }
    }
    mark_all(bitmap);
}

void common_hal_bitmapfilter_solarize(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, float threshold) {
    bitmaptools_check_writable(bitmap);
    // Luma ends at 255, so a threshold of 1.0 becomes 256 and changes nothing.
    int32_t t = rnd(threshold * 256.0f);
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint16_t *row = row_of(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            rgb_t c = unpack(row[x]);
            int32_t yy = luma(c);
            if (yy <= t) {
                continue;
            }
            int32_t rr = r8(c.r), gg = g8(c.g), bb = r8(c.b);
            // Mirrors the brightness at the threshold: with t = 128, a luma of 200 becomes 56. The
            // 64-bit product matters because rnd can return values near the 32-bit limits.
            int32_t y2 = clamp(2 * (int64_t)t - yy, 255);
            // The coefficients cancel for greys, giving zero colour difference, and the result
            // stays within -127..127, so the int8_t cast loses nothing. These differences are kept
            // while only the brightness changes.
            int32_t u = (int8_t)((64 * bb - 21 * rr - 43 * gg) / 128);
            int32_t v = (int8_t)((64 * rr - 10 * bb - 54 * gg) / 128);
            int32_t r = clamp(y2 + ((v * 91881) >> 16), 255);
            int32_t g = clamp(y2 - ((v * 46802 + u * 22554) >> 16), 255);
            int32_t b = clamp(y2 + ((u * 116130) >> 16), 255);
            row[x] = pack(r >> 3, g >> 2, b >> 3);
        }
    }
    mark_all(bitmap);
}

void common_hal_bitmapfilter_lookup(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const uint8_t *red,
                                    const uint8_t *green, const uint8_t *blue) {
    bitmaptools_check_writable(bitmap);
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint16_t *row = row_of(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            rgb_t c = unpack(row[x]);
            // The table values go to pack without a limit, so they must already fit 5, 6 and 5
            // bits.
            row[x] = pack(red[c.r], green[c.g], blue[c.b]);
        }
    }
    mark_all(bitmap);
}

void common_hal_bitmapfilter_false_color(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
                                         const uint16_t *table) {
    bitmaptools_check_writable(bitmap);
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint16_t *row = row_of(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            // The table holds colours in plain RGB565 order, so they are swapped to the stored
            // order here.
            row[x] = (uint16_t)swap16(table[luma(unpack(row[x]))]);
        }
    }
    mark_all(bitmap);
}

// The size of dest drives the loops, so both sources must cover at least that area. Each pixel is
// read before its position is written, so dest may also be one of the sources.
void common_hal_bitmapfilter_blend(displayio_bitmap_t *dest, displayio_bitmap_t *src1, displayio_bitmap_t *src2,
                                   displayio_bitmap_t *mask, const uint8_t *table) {
    bitmaptools_check_writable(dest);
    // Brings 5-bit red and blue to the table's 6-bit index range: 31 becomes 63 and 0 stays 0.
    // Halving the looked-up value returns it to 5 bits.
    auto widen = [](int32_t v) { return (v << 1) | (v & 1); };
    for (int32_t y = 0; y < dest->height; y++) {
        uint16_t *d = row_of(dest, y);
        const uint16_t *a_row = row_of(src1, y);
        const uint16_t *b_row = row_of(src2, y);
        for (int32_t x = 0; x < dest->width; x++) {
            if (masked(mask, x, y)) {
                // Unlike the in-place filters, a masked pixel here takes the colour of src1, not
                // what dest held before.
                d[x] = a_row[x];
                continue;
            }
            rgb_t a = unpack(a_row[x]), b = unpack(b_row[x]);
            int32_t r = table[widen(a.r) * 64 + widen(b.r)] / 2;
            int32_t g = table[a.g * 64 + b.g];
            int32_t bl = table[widen(a.b) * 64 + widen(b.b)] / 2;
            d[x] = pack(r, g, bl);
        }
    }
    mark_all(dest);
}
