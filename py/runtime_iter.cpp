// Iteration, unpacking and resuming iterators.
#include <cstring>

#include "py/runtime.h"
#include "py/builtin.h"
#include "py/objexcept.h"
#include "py/objgenerator.h"
#include "py/stackctrl.h"
#include "py/vxhal.h"
#include "py/vxstate.h"

// A native loop over an iterator written in Python (`in`, `list()`, `sum()`,
// unpacking) runs no jumps of its own, and a straight-line __next__ or
// __getitem__ none either: each item gives background work and a pending
// interrupt their chance, so Ctrl-C ends an endless one.
static inline void iter_pending_check() {
    // These steps run ahead of the Python call, outside any nlr_push in getitem_iter_next or
    // vx_iternext. An exception raised from here therefore goes to the outer handler and cannot be
    // taken for the end of the iteration.
    vx_hal_preempt_point();
    vx_background_run_if_queued();
    if (VX_UNLIKELY(VX_STATE_THREAD(vx_pending_exception) != VX_OBJ_NULL)) {
        vx_handle_pending(true);
    }
}

// Iteration by __getitem__ with 0, 1, 2, ... until IndexError or StopIteration.
struct vx_obj_getitem_iter_t {
    vx_obj_base_t base;
    // Laid out as vx_call_method_n_kw takes its operands: the method, its self, then one
    // positional argument, which is the next index as a small integer.
    vx_obj_t args[3];
};

static vx_obj_t getitem_iter_next(vx_obj_t self_in) {
    vx_obj_getitem_iter_t *self = VX_OBJ_TO_PTR<vx_obj_getitem_iter_t>(self_in);
    iter_pending_check();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t value = vx_call_method_n_kw(1, 0, self->args);
        // The index moves on only after the call has returned. With three items, the calls ask for
        // 0, 1, 2 and then 3, which raises IndexError; a further call asks for 3 again.
        self->args[2] = VX_OBJ_NEW_SMALL_INT(VX_OBJ_SMALL_INT_VALUE(self->args[2]) + 1);
        // The handler record lives in this frame, so it must be unlinked before the function
        // returns.
        nlr_pop();
        return value;
    }
    // Only exactly IndexError or StopIteration end the iteration.
    const vx_obj_type_t *t = vx_obj_get_type(VX_OBJ_FROM_PTR(nlr.ret_val));
    // The type is compared by address, so an exception of a subclass is passed on to the outer
    // handler. vx_iternext differs: it accepts subclasses of StopIteration too.
    if (t == &vx_type_StopIteration || t == &vx_type_IndexError) {
        return VX_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_it, VX_QSTR_iterator, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_iter(getitem_iter_next));

// The result may be o_in itself, an object of its own, or an iterator built inside iter_buf. A
// caller that passes a buffer must keep it alive as long as it uses the iterator. With a null
// buffer, the memory comes from the heap where it is needed.
vx_obj_t vx_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    const vx_obj_type_t *type = vx_obj_get_type(o_in);
    unsigned kind = type->flags & TYPE_FLAG_ITER_MASK;
    if (kind == TYPE_FLAG_ITER_IS_ITERNEXT) {
        return o_in;
    }
    if (VX_OBJ_TYPE_HAS_SLOT(type, iter)) {
        vx_getiter_fun_t getiter = kind == TYPE_FLAG_ITER_IS_CUSTOM
            ? VX_OBJ_TYPE_GET_ITER(type).iter_custom->getiter
            : VX_OBJ_TYPE_GET_ITER(type).getiter;
        // A stream is its own iterator, so the getiter read above is not called; type_iternext
        // finds its step function in iter_custom.
        if (kind == TYPE_FLAG_ITER_IS_STREAM) {
            return o_in;
        }
        if (iter_buf == nullptr && !(type->flags & TYPE_FLAG_PYTHON_CLASS)) {
            // Native iterators may build themselves in the buffer.
            iter_buf = m_new_obj(vx_obj_iter_buf_t);
        }
        vx_obj_t iter = getiter(o_in, iter_buf);
        // Null means that the type offers no iterator for this object, and the lookup of
        // __getitem__ below gets its turn.
        if (iter != VX_OBJ_NULL) {
            return iter;
        }
    }
    // An object with __getitem__ iterates by index.
    vx_obj_t dest[2];
    vx_load_method_maybe(o_in, VX_QSTR___getitem__, dest);
    if (dest[0] != VX_OBJ_NULL) {
        // The buffer can still be null here, for a Python class or for a type without an iter
        // slot.
        if (iter_buf == nullptr) {
            iter_buf = m_new_obj(vx_obj_iter_buf_t);
        }
        // The iterator is written over the caller's buffer, so it must never outgrow it.
        static_assert(sizeof(vx_obj_getitem_iter_t) <= sizeof(vx_obj_iter_buf_t));
        vx_obj_getitem_iter_t *o = reinterpret_cast<vx_obj_getitem_iter_t *>(iter_buf);
        o->base.type = &vx_type_it;
        o->args[0] = dest[0];
        o->args[1] = dest[1];
        o->args[2] = VX_OBJ_NEW_SMALL_INT(0);
        return VX_OBJ_FROM_PTR(o);
    }
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' object isn't iterable"), (qstr)type->name);
}

// Callers must check first that the type has an iter slot, because its contents are read without a
// test. Null means that the slot only makes iterators and cannot step one; callers then look for
// __next__.
static vx_iternext_fun_t type_iternext(const vx_obj_type_t *type) {
    unsigned kind = type->flags & TYPE_FLAG_ITER_MASK;
    if (kind == TYPE_FLAG_ITER_IS_ITERNEXT) {
        return VX_OBJ_TYPE_GET_ITER(type).iternext;
    }
    if (kind == TYPE_FLAG_ITER_IS_CUSTOM || kind == TYPE_FLAG_ITER_IS_STREAM) {
        return VX_OBJ_TYPE_GET_ITER(type).iter_custom->iternext;
    }
    return nullptr;
}

VX_NORETURN static void raise_not_an_iterator(const vx_obj_type_t *type) {
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' object isn't an iterator"), (qstr)type->name);
}

// Here a StopIteration raised by a Python __next__ passes through as an exception, while native
// iterators report their end by returning VX_OBJ_STOP_ITERATION. A caller has to be ready for
// both.
vx_obj_t vx_iternext_allow_raise(vx_obj_t o_in) {
    const vx_obj_type_t *type = vx_obj_get_type(o_in);
    // The common case first: an object that is its own iterator.
    if (VX_LIKELY((type->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_ITERNEXT) &&
        VX_OBJ_TYPE_HAS_SLOT(type, iter)) {
        // Clears the value left by an earlier iterator, so that an end without a value is not
        // mistaken for one that carries it.
        VX_STATE_THREAD(stop_iteration_arg) = VX_OBJ_NULL;
        return VX_OBJ_TYPE_GET_ITER(type).iternext(o_in);
    }
    vx_iternext_fun_t next = VX_OBJ_TYPE_HAS_SLOT(type, iter) ? type_iternext(type) : nullptr;
    if (next != nullptr) {
        VX_STATE_THREAD(stop_iteration_arg) = VX_OBJ_NULL;
        return next(o_in);
    }
    vx_obj_t dest[2];
    vx_load_method_maybe(o_in, VX_QSTR___next__, dest);
    if (dest[0] == VX_OBJ_NULL) {
        raise_not_an_iterator(type);
    }
    iter_pending_check();
    return vx_call_method_n_kw(0, 0, dest);
}

vx_obj_t vx_iternext(vx_obj_t o_in) {
    // An iterator may step another one inside its own step, as nested map objects do, so the depth
    // of the C stack is checked on each entry.
    vx_cstack_check();
    const vx_obj_type_t *type = vx_obj_get_type(o_in);
    if (VX_LIKELY((type->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_ITERNEXT) &&
        VX_OBJ_TYPE_HAS_SLOT(type, iter)) {
        VX_STATE_THREAD(stop_iteration_arg) = VX_OBJ_NULL;
        return VX_OBJ_TYPE_GET_ITER(type).iternext(o_in);
    }
    vx_iternext_fun_t next = VX_OBJ_TYPE_HAS_SLOT(type, iter) ? type_iternext(type) : nullptr;
    if (next != nullptr) {
        VX_STATE_THREAD(stop_iteration_arg) = VX_OBJ_NULL;
        return next(o_in);
    }
    vx_obj_t dest[2];
    vx_load_method_maybe(o_in, VX_QSTR___next__, dest);
    if (dest[0] == VX_OBJ_NULL) {
        raise_not_an_iterator(type);
    }
    iter_pending_check();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t ret = vx_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return ret;
    }
    vx_obj_t exc = VX_OBJ_FROM_PTR(nlr.ret_val);
    // Any other exception is raised again below, unchanged.
    if (vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(vx_obj_get_type(exc)), VX_OBJ_FROM_PTR(&vx_type_StopIteration))) {
        // The end is returned as a marker, which has no room for a value, so the value travels in
        // the thread state. For StopIteration(7), the marker is returned and 7 is left there.
        VX_STATE_THREAD(stop_iteration_arg) = vx_obj_exception_get_value(exc);
        return VX_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

// Takes the number of items found, not the number wanted: unpacking (1, 2) into three names
// reports "need more than 2 values to unpack".
VX_NORETURN static void raise_too_few(size_t seq_len) {
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("need more than %d values to unpack"), (int)seq_len);
}

// Takes the wanted number, since the real length of an iterator is unknown at this point and may
// have no limit.
VX_NORETURN static void raise_too_many(size_t num) {
    vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("too many values to unpack (expected %d)"), (int)num);
}

// Items go in reverse order: items[num - 1] is the first item, so that it ends
// up on top of the value stack.
void vx_unpack_sequence(vx_obj_t seq_in, size_t num, vx_obj_t *items) {
    size_t seq_len;
    if (vx_obj_is_type(seq_in, &vx_type_tuple) || vx_obj_is_type(seq_in, &vx_type_list)) {
        vx_obj_t *seq_items;
        vx_obj_get_array(seq_in, &seq_len, &seq_items);
        // The length is known here, so a mismatch is raised before any slot of items is written.
        if (seq_len < num) {
            raise_too_few(seq_len);
        } else if (seq_len > num) {
            raise_too_many(num);
        }
        for (size_t i = 0; i < num; i++) {
            // With num 3 and (a, b, c), items becomes c, b, a.
            items[i] = seq_items[num - 1 - i];
        }
    } else {
        vx_obj_iter_buf_t iter_buf;
        vx_obj_t iterable = vx_getiter(seq_in, &iter_buf);
        for (seq_len = 0; seq_len < num; seq_len++) {
            vx_obj_t el = vx_iternext(iterable);
            if (el == VX_OBJ_STOP_ITERATION) {
                raise_too_few(seq_len);
            }
            // Filled from the far end: with num 3, the first item goes to items[2] and the third
            // to items[0]. If the iterator ends early, the slots already written stay written when
            // the error is raised.
            items[num - 1 - seq_len] = el;
        }
        // Only a further step can show that nothing is left, so a surplus item is taken from the
        // iterator and lost. With num 0 this is the only step made.
        if (vx_iternext(iterable) != VX_OBJ_STOP_ITERATION) {
            raise_too_many(num);
        }
    }
}

// Unpacks with a starred target. The low 8 bits of num_in count the targets before the star, the
// bits above count those after it, and items needs a slot for each plus one for the list. For a,
// b, *c, d the value is 0x102. From (1, 2, 3, 4, 5) the slots become 5, [3, 4], 2, 1, again with
// the first target last.
void vx_unpack_ex(vx_obj_t seq_in, size_t num_in, vx_obj_t *items) {
    size_t num_left = num_in & 0xff;
    size_t num_right = num_in >> 8;
    size_t seq_len;
    if (vx_obj_is_type(seq_in, &vx_type_tuple) || vx_obj_is_type(seq_in, &vx_type_list)) {
        vx_obj_t *seq_items;
        vx_obj_get_array(seq_in, &seq_len, &seq_items);
        // Equal lengths are enough, because the starred target may receive an empty list.
        if (seq_len < num_left + num_right) {
            raise_too_few(seq_len);
        }
        for (size_t i = 0; i < num_right; i++) {
            items[i] = seq_items[seq_len - 1 - i];
        }
        items[num_right] = vx_obj_new_list(seq_len - num_left - num_right, seq_items + num_left);
        for (size_t i = 0; i < num_left; i++) {
            items[num_right + 1 + i] = seq_items[num_left - 1 - i];
        }
        return;
    }
    // Any other iterable: take the left items, put the rest in a list, then
    // split the right items off its end.
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iterable = vx_getiter(seq_in, &iter_buf);
    for (seq_len = 0; seq_len < num_left; seq_len++) {
        vx_obj_t item = vx_iternext(iterable);
        if (item == VX_OBJ_STOP_ITERATION) {
            raise_too_few(seq_len);
        }
        // The index comes to num_left + num_right - seq_len. With two left and one right, the
        // first item goes to items[3] and the second to items[2], the same places as above.
        items[num_left + num_right + 1 - 1 - seq_len] = item;
    }
    vx_obj_t rest = vx_obj_new_list(0, nullptr);
    vx_obj_t item;
    // The list takes everything that remains, so this loop ends only when the iterator does.
    while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
        vx_obj_list_append(rest, item);
    }
    vx_obj_list_t *rest_list = VX_OBJ_TO_PTR<vx_obj_list_t>(rest);
    if (rest_list->len < num_right) {
        raise_too_few(num_left + rest_list->len);
    }
    items[num_right] = rest;
    for (size_t i = 0; i < num_right; i++) {
        // With num_right 2 and a rest of [7, 8, 9], items[1] gets 8 and items[0] gets 9, leaving
        // [7]. The copy must come before the length is cut, as both the index and the items depend
        // on the old length.
        items[num_right - 1 - i] = rest_list->items[rest_list->len - num_right + i];
    }
    // The slots past the end of a list hold null.
    rest_list->len -= num_right;
    // Uses the shortened length, so it clears just the slots whose items were moved out.
    memset(rest_list->items + rest_list->len, 0, num_right * sizeof(vx_obj_t));
}

// Turns the operand of a raise into an exception object. A class is called without arguments, an
// instance is used as it is, and for anything else a TypeError object is returned for the caller
// to raise instead.
vx_obj_t vx_make_raise_obj(vx_obj_t o) {
    if (vx_obj_is_exception_type(o)) {
        return vx_call_function_n_kw(o, 0, 0, nullptr);
    }
    if (vx_obj_is_exception_instance(o)) {
        return o;
    }
    return vx_obj_new_exception_msg(&vx_type_TypeError, VX_ERROR_TEXT("exceptions must derive from BaseException"));
}

// Resuming any object as a generator would be: generators themselves are
// resumed by their own type; other iterators through next/send/throw/close.
vx_vm_return_kind_t vx_resume(vx_obj_t self_in, vx_obj_t send_value, vx_obj_t throw_value, vx_obj_t *ret_val) {
    // The returned kind tells what *ret_val holds: a yielded item, the final value, or an
    // exception for the caller to raise. No handler is set up here, so an exception raised by a
    // method called below leaves through nlr instead.
    if (vx_obj_is_gen_instance(self_in)) {
        return vx_obj_gen_resume(self_in, send_value, throw_value, ret_val);
    }
    const vx_obj_type_t *type = vx_obj_get_type(self_in);
    vx_iternext_fun_t next = VX_OBJ_TYPE_HAS_SLOT(type, iter) ? type_iternext(type) : nullptr;
    // Sending None is the same as asking for the next item. This test comes before the one for
    // throw_value, so a caller that throws must not pass None as send_value.
    if (send_value == vx_const_none && next != nullptr) {
        vx_obj_t ret = next(self_in);
        if (ret != VX_OBJ_STOP_ITERATION) {
            *ret_val = ret;
            return VX_VM_RETURN_YIELD;
        }
        vx_obj_t arg = VX_STATE_THREAD(stop_iteration_arg);
        *ret_val = arg == VX_OBJ_NULL ? vx_const_none : arg;
        return VX_VM_RETURN_NORMAL;
    }
    vx_obj_t dest[3];
    if (throw_value != VX_OBJ_NULL) {
        if (vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(vx_obj_get_type(throw_value)),
                                    VX_OBJ_FROM_PTR(&vx_type_GeneratorExit))) {
            // GeneratorExit asks the iterator to finish, so a close method is called without the
            // exception, and its result counts as the final value.
            vx_load_method_maybe(self_in, VX_QSTR_close, dest);
            if (dest[0] != VX_OBJ_NULL) {
                *ret_val = vx_call_method_n_kw(0, 0, dest);
                return VX_VM_RETURN_NORMAL;
            }
        } else {
            vx_load_method_maybe(self_in, VX_QSTR_throw, dest);
            if (dest[0] != VX_OBJ_NULL) {
                // The third slot is the positional argument, after the method and its self. What
                // throw returns counts as the next yielded item.
                dest[2] = throw_value;
                *ret_val = vx_call_method_n_kw(1, 0, dest);
                return VX_VM_RETURN_YIELD;
            }
        }
        // No such method: the thrown exception comes back as for raise.
        if (vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(vx_obj_get_type(throw_value)),
                                    VX_OBJ_FROM_PTR(&vx_type_StopIteration)) ||
            throw_value == VX_OBJ_FROM_PTR(&vx_type_StopIteration)) {
            *ret_val = vx_obj_new_exception_msg(&vx_type_RuntimeError, VX_ERROR_TEXT("generator raised StopIteration"));
        } else {
            *ret_val = vx_make_raise_obj(throw_value);
        }
        return VX_VM_RETURN_EXCEPTION;
    }
    if (send_value == vx_const_none) {
        // Reached with None when the type has no native step function. A StopIteration from this
        // __next__ is not converted here and reaches the caller as an exception.
        vx_load_method_maybe(self_in, VX_QSTR___next__, dest);
        if (dest[0] != VX_OBJ_NULL) {
            *ret_val = vx_call_method_n_kw(0, 0, dest);
            return VX_VM_RETURN_YIELD;
        }
    }
    // The last resort, so this lookup is the one that raises when the method is missing, where the
    // _maybe form leaves null.
    vx_load_method(self_in, VX_QSTR_send, dest);
    dest[2] = send_value;
    *ret_val = vx_call_method_n_kw(1, 0, dest);
    return VX_VM_RETURN_YIELD;
}
