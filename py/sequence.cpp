// Helpers shared by the sequence types: slice bounds, extraction, repetition,
// lexicographic comparison, index and count.
#include <cstring>

#include "py/objseq.h"
#include "py/objint.h"
#include "py/runtime.h"

// Holds helpers over plain item arrays, so a sequence type passes its own pointer and length.
// Slicing takes two steps: the first function resolves the slice to bounds and reshapes them, and
// vx_seq_extract_slice walks the result, relying on that reshaping for negative steps. Both
// comparison functions turn less-than into greater-than by swapping the operands, then let the
// first difference or the lengths decide. The index and count functions scan linearly with
// vx_obj_equal.
bool vx_seq_get_fast_slice_indexes(vx_uint_t len, vx_obj_t slice, vx_bound_slice_t *indexes) {
    vx_obj_slice_indices(slice, (vx_int_t)len, indexes);
    if (indexes->step < 0) {
        // For a negative step, stop becomes an inclusive lower bound: start 4, stop 1 gives 2, so
        // items 4, 3, 2 are taken. An empty slice such as start 1, stop 3 also gives 2, which lies
        // above start, so nothing is.
        indexes->stop = (indexes->start < indexes->stop ? indexes->start : indexes->stop) + 1;
    } else if (indexes->stop < indexes->start) {
        // Keeps stop - start from going negative when the slice is empty.
        indexes->stop = indexes->start;
    }
    return indexes->step == 1;
}

vx_obj_t vx_seq_extract_slice(const vx_obj_t *seq, const vx_bound_slice_t *indexes) {
    vx_int_t start = indexes->start, stop = indexes->stop, step = indexes->step;
    vx_obj_t res = vx_obj_new_list(0, nullptr);
    if (step < 0) {
        // Inclusive test, matching the adjusted stop described above.
        while (start >= stop) {
            vx_obj_list_append(res, seq[start]);
            start += step;
        }
    } else {
        while (start < stop) {
            vx_obj_list_append(res, seq[start]);
            start += step;
        }
    }
    return res;
}

size_t vx_seq_multiply_len(size_t item_sz, size_t len) {
    size_t new_len;
    // The product must also fit a small int, not merely size_t.
    if (__builtin_mul_overflow(item_sz, len, &new_len) || new_len > (size_t)VX_SMALL_INT_MAX) {
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
    }
    return new_len;
}

void vx_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest) {
    // The caller must provide times * block bytes at dest, not overlapping items, since memcpy is
    // used.
    size_t block = item_sz * len;
    char *d = static_cast<char *>(dest);
    for (size_t i = 0; i < times; i++) {
        memcpy(d, items, block);
        d += block;
    }
}

bool vx_seq_repeat_count(vx_obj_t n_in, size_t *n) {
    vx_int_t v;
    if (!vx_obj_get_int_maybe(n_in, &v)) {
        return false;
    }
    *n = v < 0 ? 0 : (size_t)v;
    return true;
}

bool vx_seq_cmp_bytes(vx_binary_op_t op, const byte *data1, size_t len1, const byte *data2, size_t len2) {
    if (op == VX_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    // a < b is evaluated as b > a, so just three operators remain below.
    if (op == VX_BINARY_OP_LESS || op == VX_BINARY_OP_LESS_EQUAL) {
        const byte *td = data1;
        data1 = data2;
        data2 = td;
        size_t tl = len1;
        len1 = len2;
        len2 = tl;
        op = op == VX_BINARY_OP_LESS ? VX_BINARY_OP_MORE : VX_BINARY_OP_MORE_EQUAL;
    }
    size_t min_len = len1 < len2 ? len1 : len2;
    int res = memcmp(data1, data2, min_len);
    if (op == VX_BINARY_OP_EQUAL) {
        return res == 0;
    }
    if (res < 0) {
        return false;
    }
    if (res > 0) {
        return true;
    }
    // A common prefix: the longer one is greater.
    if (len2 == len1) {
        return op == VX_BINARY_OP_MORE_EQUAL;
    }
    // For "ab" < "abc" the swap makes len1 3 and len2 2, so the result is true.
    return len1 > len2;
}

// For immutable item arrays (tuples): user __eq__ cannot move them.
bool vx_seq_cmp_objs(vx_binary_op_t op, const vx_obj_t *items1, size_t len1, const vx_obj_t *items2, size_t len2) {
    if (op == VX_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    if (op == VX_BINARY_OP_LESS || op == VX_BINARY_OP_LESS_EQUAL) {
        const vx_obj_t *ti = items1;
        items1 = items2;
        items2 = ti;
        size_t tl = len1;
        len1 = len2;
        len2 = tl;
        op = op == VX_BINARY_OP_LESS ? VX_BINARY_OP_MORE : VX_BINARY_OP_MORE_EQUAL;
    }
    size_t min_len = len1 < len2 ? len1 : len2;
    for (size_t i = 0; i < min_len; i++) {
        // Equality is tested first, so the ordering operator runs just on the first differing
        // pair: (1, 5) < (1, 7) becomes 7 > 5.
        if (!vx_obj_equal(items1[i], items2[i])) {
            if (op == VX_BINARY_OP_EQUAL) {
                return false;
            }
            return vx_obj_is_true(vx_binary_op(op, items1[i], items2[i]));
        }
    }
    if (op == VX_BINARY_OP_EQUAL) {
        return true;
    }
    if (len1 == len2) {
        return op == VX_BINARY_OP_MORE_EQUAL;
    }
    return len1 > len2;
}

size_t vx_seq_bound_arg(vx_obj_t arg, size_t len, size_t dflt) {
    if (arg == vx_const_none) {
        return dflt;
    }
    vx_int_t i;
    if (vx_obj_is_small_int(arg)) {
        i = VX_OBJ_SMALL_INT_VALUE(arg);
    } else if (vx_obj_is_type(arg, &vx_type_int)) {
        // An int too large for a small int needs just its sign, because the clamping below brings
        // it to 0 or len.
        i = vx_obj_int_sign(arg) < 0 ? VX_SMALL_INT_MIN : VX_SMALL_INT_MAX;
    } else {
        i = vx_obj_get_int(arg);
    }
    if (i < 0) {
        // With len 5, -2 becomes 3, while -9 becomes -4 and is then clamped to 0.
        i += (vx_int_t)len;
        if (i < 0) {
            i = 0;
        }
    } else if ((size_t)i > len) {
        i = (vx_int_t)len;
    }
    return (size_t)i;
}

// index(x[, start[, end]]) over an immutable item array; args[0] is self.
vx_obj_t vx_seq_index_obj(const vx_obj_t *items, size_t len, size_t n_args, const vx_obj_t *args) {
    size_t start = n_args >= 3 ? vx_seq_bound_arg(args[2], len, 0) : 0;
    size_t stop = n_args >= 4 ? vx_seq_bound_arg(args[3], len, len) : len;
    // The result counts from the start of items, not from start. An empty or reversed range skips
    // the loop and raises ValueError.
    for (size_t i = start; i < stop; i++) {
        if (vx_obj_equal(items[i], args[1])) {
            return VX_OBJ_NEW_SMALL_INT(i);
        }
    }
    vx_raise_ValueError(VX_ERROR_TEXT("object not in sequence"));
}

vx_obj_t vx_seq_count_obj(const vx_obj_t *items, size_t len, vx_obj_t value) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        if (vx_obj_equal(items[i], value)) {
            n++;
        }
    }
    return VX_OBJ_NEW_SMALL_INT(n);
}
