// The array object behind bytearray (and, later, array.array and memoryview).
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

// bytearray's element code: unsigned bytes.
#define BYTEARRAY_TYPECODE (1)

struct vx_obj_array_t {
    vx_obj_base_t base;
    size_t typecode : 8;
    // Spare element slots allocated after len.
    size_t free : (8 * sizeof(size_t) - 8);
    size_t len;
    void *items;
};

vx_obj_t vx_obj_new_bytearray(size_t n, const void *items);
vx_obj_t vx_obj_new_bytearray_by_ref(size_t n, void *items);

extern const vx_obj_fun_builtin_fixed_t vx_obj_array_append_obj;
extern const vx_obj_fun_builtin_fixed_t vx_obj_array_extend_obj;
