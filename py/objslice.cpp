// The slice type and the resolution of a slice against a sequence length.
#include "py/objseq.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// Builds slice objects and turns them into plain start, stop and step numbers for a sequence of
// known length. A slice keeps its three parts as the objects it was given, so nothing is checked
// until vx_obj_slice_indices resolves them. That function reads each bound through slice_bound,
// then clamps it by rules that depend on the sign of the step. The indices method of the language
// is a thin layer over it that returns the three numbers as a tuple.
vx_obj_t vx_obj_new_slice(vx_obj_t start, vx_obj_t stop, vx_obj_t step) {
    vx_obj_slice_t *o = vx_obj_malloc(vx_obj_slice_t, &vx_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return VX_OBJ_FROM_PTR(o);
}

// A slice bound as a machine integer. A big integer stands for "beyond any
// length" of its sign, so huge bounds clamp instead of overflowing.
static vx_int_t slice_bound(vx_obj_t o) {
    if (vx_obj_is_small_int(o)) {
        return VX_OBJ_SMALL_INT_VALUE(o);
    }
    if (vx_obj_is_type(o, &vx_type_int)) {
        // The extremes are far outside a usual length, so the clamping in vx_obj_slice_indices
        // brings them to an end of the sequence.
        return vx_obj_int_sign(o) < 0 ? VX_SMALL_INT_MIN : VX_SMALL_INT_MAX;
    }
    return vx_obj_get_int(o);
}

void vx_obj_slice_indices(vx_obj_t self_in, vx_int_t length, vx_bound_slice_t *result) {
    vx_obj_slice_t *self = VX_OBJ_TO_PTR<vx_obj_slice_t>(self_in);
    vx_int_t start, stop, step;
    if (self->step == vx_const_none) {
        step = 1;
    } else {
        step = slice_bound(self->step);
        // A zero step would make no progress through the sequence, so it is refused before the
        // bounds are read.
        if (step == 0) {
            vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q step cannot be zero"), VX_QSTR_slice);
        }
    }
    // Going forward, both bounds end up in 0..length. With length 5, a[-3:10] gives start 2 and
    // stop 5. The two are not put in order: a[4:2] stays 4 and 2, which the user of the result
    // must take as empty.
    if (step > 0) {
        start = self->start == vx_const_none ? 0 : slice_bound(self->start);
        stop = self->stop == vx_const_none ? length : slice_bound(self->stop);
        if (start < 0) {
            start += length;
        }
        if (stop < 0) {
            stop += length;
        }
        start = start < 0 ? 0 : start > length ? length : start;
        stop = stop < 0 ? 0 : stop > length ? length : stop;
    } else {
        // Absent bounds default to the ends as they are, without adjustment.
        if (self->start == vx_const_none) {
            // Going backward, start is the first index visited, so it is at most length - 1. With
            // length 5, a[::-1] gives start 4, stop -1 and step -1, visiting 4 down to 0.
            start = length - 1;
        } else {
            start = slice_bound(self->start);
            if (start < 0) {
                start += length;
                if (start < 0) {
                    // A start before the front becomes -1, so the backward walk has nothing to
                    // visit.
                    start = -1;
                }
            } else if (start >= length) {
                start = length - 1;
            }
        }
        if (self->stop == vx_const_none) {
            // Here -1 means "just before index 0" and must not be read again as counting from the
            // end, or element 0 would be lost.
            stop = -1;
        } else {
            stop = slice_bound(self->stop);
            if (stop < 0) {
                stop += length;
                if (stop < 0) {
                    // With length 5, a stop of -10 becomes -5 and then -1, so the walk runs
                    // through index 0.
                    stop = -1;
                }
            } else if (stop >= length) {
                stop = length - 1;
            }
        }
    }
    result->start = start;
    result->stop = stop;
    result->step = step;
}

static void slice_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_slice_t *o = VX_OBJ_TO_PTR<vx_obj_slice_t>(o_in);
    vx_print_str(print, "slice(");
    vx_obj_print_helper(print, o->start, PRINT_REPR);
    vx_print_str(print, ", ");
    vx_obj_print_helper(print, o->stop, PRINT_REPR);
    vx_print_str(print, ", ");
    vx_obj_print_helper(print, o->step, PRINT_REPR);
    vx_print_str(print, ")");
}

static vx_obj_t slice_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    if (type != &vx_type_slice) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("Cannot subclass slice"));
    }
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 3, false));
    // A lone argument is the stop, as in slice(5); the other two parts are None.
    if (n_args == 1) {
        return vx_obj_new_slice(vx_const_none, args[0], vx_const_none);
    }
    return vx_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : vx_const_none);
}

// indices(length) -> (start, stop, step) of the bound slice.
static vx_obj_t slice_indices(vx_obj_t self_in, vx_obj_t length_obj) {
    vx_int_t length = vx_obj_get_int(length_obj);
    vx_bound_slice_t b;
    vx_obj_slice_indices(self_in, length, &b);
    vx_obj_t items[3] = {vx_obj_new_int(b.start), vx_obj_new_int(b.stop), vx_obj_new_int(b.step)};
    return vx_obj_new_tuple(3, items);
}
static VX_DEFINE_CONST_FUN_OBJ_2(slice_indices_obj, slice_indices);

static void slice_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    if (dest[0] != VX_OBJ_NULL) {
        return; // slices are read-only
    }
    vx_obj_slice_t *self = VX_OBJ_TO_PTR<vx_obj_slice_t>(self_in);
    if (attr == VX_QSTR_start) {
        dest[0] = self->start;
    } else if (attr == VX_QSTR_stop) {
        dest[0] = self->stop;
    } else if (attr == VX_QSTR_step) {
        dest[0] = self->step;
    } else if (attr == VX_QSTR_indices) {
        dest[0] = VX_OBJ_FROM_PTR(&slice_indices_obj);
        // Filling both places returns the function together with its receiver. For an unknown name
        // dest is left untouched.
        dest[1] = self_in;
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_slice, VX_QSTR_slice, 0,
    vx_slot_make_new(slice_make_new),
    vx_slot_print(slice_print),
    vx_slot_attr(slice_attr));
