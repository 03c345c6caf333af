// Slices, ranges and the helpers every sequence type shares: slice bounds,
// lexicographic comparison, repetition, index and count.
#pragma once

#include "py/obj.h"

// A slice object: start, stop and step as given (None when absent).
struct vx_obj_slice_t {
    vx_obj_base_t base;
    vx_obj_t start;
    vx_obj_t stop;
    vx_obj_t step;
};

// A slice resolved against a length.
struct vx_bound_slice_t {
    vx_int_t start;
    vx_int_t stop;
    vx_int_t step;
};

struct vx_obj_range_t {
    vx_obj_base_t base;
    vx_int_t start;
    vx_int_t stop;
    vx_int_t step;
};

extern const vx_obj_type_t vx_type_slice;
extern const vx_obj_type_t vx_type_range;

vx_obj_t vx_obj_new_slice(vx_obj_t start, vx_obj_t stop, vx_obj_t step);
void vx_obj_slice_indices(vx_obj_t self_in, vx_int_t length, vx_bound_slice_t *result);
vx_obj_t vx_obj_new_range(vx_int_t start, vx_int_t stop, vx_int_t step);
vx_int_t vx_obj_range_len(const vx_obj_range_t *r);

// Bound slice for a sequence of length len; for a negative step stop becomes
// min(start, stop) + 1, for a positive one it is raised to at least start.
// True when the step is 1 (a contiguous run).
bool vx_seq_get_fast_slice_indexes(vx_uint_t len, vx_obj_t slice, vx_bound_slice_t *indexes);
vx_obj_t vx_seq_extract_slice(const vx_obj_t *seq, const vx_bound_slice_t *indexes);
size_t vx_seq_multiply_len(size_t item_sz, size_t len);
void vx_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest);
bool vx_seq_cmp_bytes(vx_binary_op_t op, const byte *data1, size_t len1, const byte *data2, size_t len2);
bool vx_seq_cmp_objs(vx_binary_op_t op, const vx_obj_t *items1, size_t len1, const vx_obj_t *items2, size_t len2);
vx_obj_t vx_seq_index_obj(const vx_obj_t *items, size_t len, size_t n_args, const vx_obj_t *args);
vx_obj_t vx_seq_count_obj(const vx_obj_t *items, size_t len, vx_obj_t value);

// The start and end arguments of index/find style methods (None allowed),
// clamped like slice bounds.
size_t vx_seq_bound_arg(vx_obj_t arg, size_t len, size_t dflt);

// Repetition count of `seq * n`: negative counts as 0; null when n is not an
// integer (the operator is then not supported).
bool vx_seq_repeat_count(vx_obj_t n_in, size_t *n);

// Lists.
vx_obj_t vx_obj_list_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args);
vx_obj_t vx_obj_list_extend(vx_obj_t self_in, vx_obj_t arg);
vx_obj_t vx_obj_list_pop(size_t n_args, const vx_obj_t *args);
void vx_obj_list_sort_in_place(vx_obj_t self_in, vx_obj_t key_fn, bool reverse);
void vx_obj_list_set_len(vx_obj_t self_in, size_t len);
void vx_obj_list_store(vx_obj_t self_in, vx_obj_t index, vx_obj_t value);
vx_obj_t vx_obj_list_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf);

// Tuples.
vx_obj_t vx_obj_tuple_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args);
vx_obj_t vx_obj_tuple_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf);
vx_obj_t vx_obj_tuple_unary_op(vx_unary_op_t op, vx_obj_t self_in);
vx_obj_t vx_obj_tuple_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs);
vx_obj_t vx_obj_tuple_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value);
