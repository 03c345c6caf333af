// Buffer slices for the bus methods: start/end count elements of the
// buffer's item size and are normalised like slice bounds.
#pragma once

#include "py/obj.h"

struct busio_slice_t {
    uint8_t *data;
    size_t len;  // bytes
};

// Gets obj's buffer (flags: VX_BUFFER_READ or VX_BUFFER_WRITE) and the
// byte range of elements [start, end).
busio_slice_t busio_buffer_slice(vx_obj_t obj, vx_uint_t flags, vx_int_t start, vx_int_t end);
