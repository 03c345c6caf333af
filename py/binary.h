// Typecodes: converting between machine values in a buffer and Python
// objects, for arrays and memoryviews (element access) and the struct module
// (byte orders and alignment).
#pragma once

#include "py/obj.h"

// The layout letters of struct formats: native (aligned, little-endian on
// this machine), little-endian and big-endian (both unaligned).
#define VX_BINARY_NATIVE ('@')
#define VX_BINARY_LITTLE ('<')
#define VX_BINARY_BIG ('>')

// The element size of a typecode; *palign gets its alignment under the
// given layout (1 for the standard layouts). Raises ValueError "bad typecode"
// for a letter that is not one.
size_t vx_binary_get_size(char struct_type, char val_type, size_t *palign);

// The size of an array element of typecode tc, or 0 when tc is not an array
// typecode ('x' included).
struct vx_binary_code_sizes_t {
    uint8_t size[128];
};
extern const vx_binary_code_sizes_t vx_binary_code_sizes;
VX_ALWAYS_INLINE size_t vx_binary_array_item_size(int tc) {
    return (unsigned)tc < 128 ? vx_binary_code_sizes.size[tc] : 0;
}

// Element access: the element `index` of an array of typecode tc at items.
// Stores check the typecode's range (OverflowError "integer out of range").
vx_obj_t vx_binary_get_val_array(int tc, const void *items, size_t index);
void vx_binary_set_val_array(int tc, void *items, size_t index, vx_obj_t value);

// Struct-style access at *ptr: for the native layout *ptr is first aligned up
// relative to base; *ptr is moved past the value. Integers are range-checked
// as int.to_bytes checks them.
vx_obj_t vx_binary_get_val(char struct_type, char val_type, const byte *base, const byte **ptr);
void vx_binary_set_val(char struct_type, char val_type, vx_obj_t value, const byte *base, byte **ptr);

// Writes the machine word value (value_size bytes of it significant) into a
// field of dest_size bytes, sign-extended when it is wider.
void vx_binary_set_int(size_t dest_size, byte *dest, size_t value_size, vx_int_t value, bool big_endian);

// IEEE 754 binary16 to single precision and back (rounding half up).
float vx_binary_half_to_float(uint16_t h);
uint16_t vx_binary_float_to_half(float f);
