// Buffer slices for the bus methods.
#include "shared-bindings/busio/buffer.h"

#include "py/runtime.h"

namespace {

// Turns a Python buffer and element bounds into the byte pointer and length of a bus transfer,
// treating negative and oversized bounds as Python slices do.
size_t item_size(int typecode) {
    switch (typecode) {
        case 'h':
        case 'H':
            return 2;
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'f':
            return 4;
        case 'q':
        case 'Q':
        case 'd':
            return 8;
        default:
            return 1;
    }
}

vx_int_t clamp(vx_int_t v, vx_int_t n) {
    if (v < 0) {
        v += n;
        if (v < 0) {
            v = 0;
        }
    }
    return v > n ? n : v;
}

}  // namespace

busio_slice_t busio_buffer_slice(vx_obj_t obj, vx_uint_t flags, vx_int_t start, vx_int_t end) {
    vx_buffer_info_t info;
    vx_get_buffer_raise(obj, &info, flags);
    size_t size = item_size(info.typecode);
    vx_int_t n = (vx_int_t)(info.len / size);
    start = clamp(start, n);
    end = clamp(end, n);
    // Reversed bounds give an empty slice, not a negative length.
    if (end < start) {
        end = start;
    }
    // For ten bytes of 'H', n is 5; start -2 becomes 3 and end 100 becomes 5, giving offset 6 and
    // length 4.
    return {(uint8_t *)info.buf + (size_t)start * size, (size_t)(end - start) * size};
}
