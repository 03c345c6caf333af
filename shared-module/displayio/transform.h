// The absolute transform: how a layer's local coordinates map to display
// coordinates. Groups push it down the scene tree; a display's root
// transform carries its rotation.
//
// The offsets and steps are kept in 32 bits and the steps saturate at the
// largest group scale, so that nested scales cannot wrap into mirrored or
// misplaced drawing; areas computed from them are clamped to the 16-bit
// rectangle range.
#pragma once

#include <cstdint>

#define DISPLAYIO_MAX_SCALE 32767

struct displayio_buffer_transform_t {
    int32_t x;       // display position of local (0, 0)
    int32_t y;
    int32_t dx;      // display pixels per local unit along display x (negative when mirrored)
    int32_t dy;
    uint32_t scale;  // product of all group scales
    uint16_t width;  // set only in a display's root transform
    uint16_t height;
    bool mirror_x;
    bool mirror_y;
    bool transpose_xy;
};

extern const displayio_buffer_transform_t displayio_null_transform;

// The product of two scale factors (steps keep their sign), limited to the
// largest group scale.
inline int32_t displayio_scale_mul(int32_t a, int32_t b) {
    int64_t p = (int64_t)a * b;
    if (p > DISPLAYIO_MAX_SCALE) {
        return DISPLAYIO_MAX_SCALE;
    }
    if (p < -DISPLAYIO_MAX_SCALE) {
        return -DISPLAYIO_MAX_SCALE;
    }
    return (int32_t)p;
}

// An offset plus a step, limited so that offsets never overflow.
inline int32_t displayio_offset_add(int32_t base, int64_t delta) {
    int64_t v = (int64_t)base + delta;
    const int64_t lim = (int64_t)1 << 30;
    return v > lim ? (int32_t)lim : v < -lim ? (int32_t)-lim : (int32_t)v;
}
