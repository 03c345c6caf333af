// The range type and its iterator.
#include "py/objseq.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// Keeps a range as three machine integers and computes its length, members, items and slices from
// them, so no item is stored. Truth, len() and subscripts go through vx_obj_range_len, while
// membership and iteration test the bounds directly. The step must not be zero, since the length
// divides by it and membership takes a remainder; range_make_new rejects zero before it calls
// vx_obj_new_range, which checks nothing itself.
vx_obj_t vx_obj_new_range(vx_int_t start, vx_int_t stop, vx_int_t step) {
    vx_obj_range_t *o = vx_obj_malloc(vx_obj_range_t, &vx_type_range);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return VX_OBJ_FROM_PTR(o);
}

// Number of items, in 64 bits so that wide ranges of machine integers
// cannot overflow.
static long long range_len_wide(const vx_obj_range_t *r) {
    long long start = r->start, stop = r->stop, step = r->step;
    long long len = step > 0 ? (stop - start + step - 1) / step : (stop - start + step + 1) / step;
    return len < 0 ? 0 : len;
}

VX_NORETURN static void raise_small_int_overflow() {
    vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
}

vx_int_t vx_obj_range_len(const vx_obj_range_t *r) {
    long long len = range_len_wide(r);
    if (len > VX_SMALL_INT_MAX) {
        raise_small_int_overflow();
    }
    return (vx_int_t)len;
}

static vx_obj_t range_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 3, false));
    vx_int_t start = 0, stop, step = 1;
    if (n_args == 1) {
        stop = vx_obj_get_int(args[0]);
    } else {
        start = vx_obj_get_int(args[0]);
        stop = vx_obj_get_int(args[1]);
        if (n_args == 3) {
            step = vx_obj_get_int(args[2]);
            if (step == 0) {
                vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q step cannot be zero"), VX_QSTR_range);
            }
        }
    }
    vx_obj_t o = vx_obj_new_range(start, stop, step);
    // vx_obj_new_range sets the plain range type; the type being called replaces it.
    VX_OBJ_TO_PTR<vx_obj_range_t>(o)->base.type = type;
    return o;
}

static void range_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_range_t *self = VX_OBJ_TO_PTR<vx_obj_range_t>(self_in);
    vx_printf(print, "range(%d, %d", (int)self->start, (int)self->stop);
    if (self->step != 1) {
        vx_printf(print, ", %d", (int)self->step);
    }
    vx_print_str(print, ")");
}

static vx_obj_t range_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_range_t *self = VX_OBJ_TO_PTR<vx_obj_range_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(range_len_wide(self) > 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(vx_obj_range_len(self));
        default:
            return VX_OBJ_NULL;
    }
}

// Membership of an integer is arithmetic; anything else compares item by item
// (an equal float is found that way).
static vx_obj_t range_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    if (op != VX_BINARY_OP_CONTAINS || !vx_obj_is_small_int(rhs)) {
        return VX_OBJ_NULL;
    }
    vx_obj_range_t *self = VX_OBJ_TO_PTR<vx_obj_range_t>(lhs);
    long long v = VX_OBJ_SMALL_INT_VALUE(rhs);
    long long start = self->start, stop = self->stop, step = self->step;
    // The stop bound is exclusive in both directions. In range(10, 0, -3) the value 4 is a member
    // because (4 - 10) % -3 is 0, while 5 leaves -2 and is not.
    bool inside = step > 0 ? (v >= start && v < stop) : (v <= start && v > stop);
    return vx_obj_new_bool(inside && (v - start) % step == 0);
}

// Clamps a 64-bit value to the machine integers.
static vx_int_t clamp_int(long long v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (vx_int_t)v;
}

// The sub-range of the bound slice b. Its items are items of r, so they are
// machine integers, but its start, stop and step may not be. An empty range
// keeps any clamped bounds; otherwise the stop is clamped to the end of the
// machine integers, which keeps the items unless the last one is the end
// itself. A step beyond the machine integers leaves at most two items: one
// is kept with the step clamped. A range that cannot hold the items raises
// OverflowError.
static vx_obj_t range_slice(const vx_obj_range_t *r, const vx_bound_slice_t *b) {
    long long step = (long long)b->step * r->step;
    long long start = r->start + (long long)b->start * r->step;
    long long stop = r->start + (long long)b->stop * r->step;
    if (start == clamp_int(start) && stop == clamp_int(stop) && step == clamp_int(step)) {
        return vx_obj_new_range((vx_int_t)start, (vx_int_t)stop, (vx_int_t)step);
    }
    long long n = step > 0 ? (stop - start + step - 1) / step : (stop - start + step + 1) / step;
    if (n <= 0) {
        return vx_obj_new_range(clamp_int(start), clamp_int(start), clamp_int(step));
    }
    long long last = start + (n - 1) * step;
    if (step != clamp_int(step)) {
        if (n > 1) {
            raise_small_int_overflow();
        }
        // The one item, then one clamped step.
        step = clamp_int(step);
        stop = last + step;
    }
    if (clamp_int(stop) == last) {
        raise_small_int_overflow();
    }
    return vx_obj_new_range((vx_int_t)start, clamp_int(stop), (vx_int_t)step);
}

static vx_obj_t range_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    if (value != VX_OBJ_SENTINEL) {
        return VX_OBJ_NULL;
    }
    vx_obj_range_t *self = VX_OBJ_TO_PTR<vx_obj_range_t>(self_in);
    // Indexing works on any range whose length is a machine integer.
    long long len_wide = range_len_wide(self);
    if (len_wide > INT32_MAX) {
        raise_small_int_overflow();
    }
    vx_int_t len = (vx_int_t)len_wide;
    if (vx_obj_is_type(index, &vx_type_slice)) {
        vx_bound_slice_t b;
        vx_obj_slice_indices(index, len, &b);
        return range_slice(self, &b);
    }
    size_t i = vx_get_index(self->base.type, len, index, false);
    return vx_obj_new_int((vx_int_t)(self->start + (long long)i * self->step));
}

static void range_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    // A non-null dest[0] asks for a store or delete, which is left unanswered, so the attributes
    // are read-only. An unknown name leaves dest[0] null.
    if (dest[0] != VX_OBJ_NULL) {
        return;
    }
    vx_obj_range_t *self = VX_OBJ_TO_PTR<vx_obj_range_t>(self_in);
    if (attr == VX_QSTR_start) {
        dest[0] = vx_obj_new_int(self->start);
    } else if (attr == VX_QSTR_stop) {
        dest[0] = vx_obj_new_int(self->stop);
    } else if (attr == VX_QSTR_step) {
        dest[0] = vx_obj_new_int(self->step);
    }
}

// The iterator holds cur, stop and step: it fits a caller's iterator buffer.
struct vx_obj_range_it_t {
    vx_obj_base_t base;
    vx_int_t cur;
    vx_int_t stop;
    vx_int_t step;
};
static_assert(sizeof(vx_obj_range_it_t) <= sizeof(vx_obj_iter_buf_t));

static vx_obj_t range_it_iternext(vx_obj_t self_in) {
    vx_obj_range_it_t *o = VX_OBJ_TO_PTR<vx_obj_range_it_t>(self_in);
    if ((o->step > 0 && o->cur < o->stop) || (o->step < 0 && o->cur > o->stop)) {
        // Saved first because the addition below writes o->cur even when it overflows.
        vx_int_t cur = o->cur;
        if (__builtin_add_overflow(cur, o->step, &o->cur)) {
            o->cur = o->stop; // past the last machine integer: done after this one
        }
        return VX_SMALL_INT_FITS(cur) ? VX_OBJ_NEW_SMALL_INT(cur) : vx_obj_new_int(cur);
    }
    return VX_OBJ_STOP_ITERATION;
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_range_it, VX_QSTR_iterator, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_iter(range_it_iternext));

// Builds the iterator inside iter_buf, so it lives only as long as that buffer. It copies the
// three numbers and keeps no reference to the range.
static vx_obj_t range_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    vx_obj_range_t *r = VX_OBJ_TO_PTR<vx_obj_range_t>(o_in);
    vx_obj_range_it_t *o = reinterpret_cast<vx_obj_range_it_t *>(iter_buf);
    o->base.type = &vx_type_range_it;
    o->cur = r->start;
    o->stop = r->stop;
    o->step = r->step;
    return VX_OBJ_FROM_PTR(o);
}

// range_subscr reads a slice index and keeps no reference to it, as a slice object on the stack
// requires.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_range, VX_QSTR_range, TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(range_make_new),
    vx_slot_print(range_print),
    vx_slot_unary_op(range_unary_op),
    vx_slot_binary_op(range_binary_op),
    vx_slot_subscr(range_subscr),
    vx_slot_iter(range_getiter),
    vx_slot_attr(range_attr));
