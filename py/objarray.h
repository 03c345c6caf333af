// The array object behind array.array, bytearray and memoryview.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

// bytearray's element code: unsigned bytes.
#define BYTEARRAY_TYPECODE (1)
// memoryview: bit 7 of the typecode marks a writable view.
#define VX_ARRAY_TYPECODE_WRITABLE (0x80)

struct vx_obj_array_t {
    vx_obj_base_t base;
    size_t typecode : 8;
    // array, bytearray: spare element slots allocated after len.
    // memoryview: the offset of the view's first element in items, in elements.
    size_t free : (8 * sizeof(size_t) - 8);
    size_t len;
    // array, bytearray: the element storage (not scanned by the collector);
    // memoryview: the viewed buffer.
    void *items;
};

// A memoryview also keeps the object it views. When that is an array or a
// bytearray, whose storage moves as it grows, items is looked up in it again
// at every access, and a view that no longer fits the storage is refused.
struct vx_obj_memoryview_t {
    vx_obj_array_t a;
    vx_obj_t obj;
};

extern const vx_obj_type_t vx_type_array;
extern const vx_obj_type_t vx_type_memoryview;

vx_obj_t vx_obj_new_bytearray(size_t n, const void *items);
vx_obj_t vx_obj_new_bytearray_by_ref(size_t n, void *items);
// A new array of n zeroed elements of the typecode.
vx_obj_t vx_obj_new_array(int typecode, size_t n);

extern const vx_obj_fun_builtin_fixed_t vx_obj_array_append_obj;
extern const vx_obj_fun_builtin_fixed_t vx_obj_array_extend_obj;
