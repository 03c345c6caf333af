// collections.deque(iterable, maxlen[, flags]): a fixed-capacity ring of
// maxlen + 1 slots, so that i_get == i_put means empty. Appending to a full
// deque drops the item at the other end, or with flag bit 0 raises "full".
#include <cstdint>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"

// Keeps a bounded double-ended queue in a ring that is allocated once with the object and not
// resized. Items occupy the slots from i_get up to but not including i_put, wrapping at alloc, and
// one slot stays free so that a full ring differs from an empty one. Both append functions write
// first and then, if the indices meet, push the opposite end along by one. Construction and
// extension both feed items through deque_append, so they follow the same overflow rule.
#define DEQUE_FLAG_CHECK_OVERFLOW (1)

struct vx_obj_deque_t {
    vx_obj_base_t base;
    // Slot count, one more than maxlen; both indices stay below it.
    size_t alloc;
    // Slot of the leftmost item, when there is one.
    size_t i_get;
    // The free slot just past the rightmost item, where the next append writes.
    size_t i_put;
    vx_uint_t flags;
    vx_obj_t items[]; // the ring of alloc slots
};

// When i_put has wrapped below i_get, alloc is added first to keep the unsigned subtraction from
// going negative: alloc 4, i_get 3, i_put 1 gives 1+4-3 = 2.
static size_t deque_len(const vx_obj_deque_t *self) {
    return self->i_put >= self->i_get ? self->i_put - self->i_get : self->i_put + self->alloc - self->i_get;
}

// With alloc 4, i_get 0 and i_put 3 the deque holds three items. Another append writes slot 3,
// wraps i_put to 0, meets i_get, moves i_get to 1 and clears slot 0, so the length is still three.
static vx_obj_t deque_append(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_deque_t *self = VX_OBJ_TO_PTR<vx_obj_deque_t>(self_in);
    size_t new_i_put = self->i_put + 1;
    if (new_i_put == self->alloc) {
        new_i_put = 0;
    }
    // Tested before anything is written, so a refused append leaves the deque as it was.
    if ((self->flags & DEQUE_FLAG_CHECK_OVERFLOW) && new_i_put == self->i_get) {
        vx_raise_IndexError(VX_ERROR_TEXT("full"));
    }
    self->items[self->i_put] = arg;
    self->i_put = new_i_put;
    if (new_i_put == self->i_get) {
        // Full: the oldest item goes, and its slot is the free one now.
        self->i_get = self->i_get + 1 == self->alloc ? 0 : self->i_get + 1;
        self->items[new_i_put] = VX_OBJ_NULL;
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, deque_append);

// Mirror of deque_append. With alloc 4, i_get 0 and i_put 3, the new item goes to slot 3, i_get
// becomes 3, and i_put steps back to 2, whose item is dropped.
static vx_obj_t deque_appendleft(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_deque_t *self = VX_OBJ_TO_PTR<vx_obj_deque_t>(self_in);
    size_t new_i_get = self->i_get == 0 ? self->alloc - 1 : self->i_get - 1;
    if ((self->flags & DEQUE_FLAG_CHECK_OVERFLOW) && new_i_get == self->i_put) {
        vx_raise_IndexError(VX_ERROR_TEXT("full"));
    }
    self->items[new_i_get] = arg;
    self->i_get = new_i_get;
    // With maxlen 0 there is a single slot: both indices return to 0 and the item just written is
    // cleared, so the deque stays empty.
    if (new_i_get == self->i_put) {
        // Full: the newest item goes, and its slot is the free one now.
        self->i_put = self->i_put == 0 ? self->alloc - 1 : self->i_put - 1;
        self->items[self->i_put] = VX_OBJ_NULL;
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, deque_appendleft);

// Items are appended one at a time, so an error from the iterable or a "full" error leaves the
// earlier items in place.
static vx_obj_t deque_extend(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iter = vx_getiter(arg, &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        deque_append(self_in, item);
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, deque_extend);

static vx_obj_t deque_pop(vx_obj_t self_in) {
    vx_obj_deque_t *self = VX_OBJ_TO_PTR<vx_obj_deque_t>(self_in);
    if (self->i_get == self->i_put) {
        vx_raise_IndexError(VX_ERROR_TEXT("empty"));
    }
    // i_put names the free slot, so it steps back first and the item is read afterwards.
    self->i_put = self->i_put == 0 ? self->alloc - 1 : self->i_put - 1;
    vx_obj_t ret = self->items[self->i_put];
    // Clearing the slot stops the ring from keeping a reference to an item that has left it.
    self->items[self->i_put] = VX_OBJ_NULL;
    return ret;
}
static VX_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);

static vx_obj_t deque_popleft(vx_obj_t self_in) {
    vx_obj_deque_t *self = VX_OBJ_TO_PTR<vx_obj_deque_t>(self_in);
    if (self->i_get == self->i_put) {
        vx_raise_IndexError(VX_ERROR_TEXT("empty"));
    }
    vx_obj_t ret = self->items[self->i_get];
    // Here the item is read and cleared before the index moves, because i_get names an occupied
    // slot.
    self->items[self->i_get] = VX_OBJ_NULL;
    self->i_get = self->i_get + 1 == self->alloc ? 0 : self->i_get + 1;
    return ret;
}
static VX_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

static vx_obj_t deque_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(2, 3, false));
    vx_int_t maxlen = vx_obj_get_int(args[1]);
    if (maxlen < 0) {
        vx_raise_ValueError(nullptr);
    }
    // The ring's size in bytes must not wrap around the address space.
    if ((size_t)maxlen >= (SIZE_MAX / 2 - sizeof(vx_obj_deque_t)) / sizeof(vx_obj_t)) {
        vx_raise_MemoryError();
    }
    vx_obj_deque_t *o = vx_obj_malloc_var(vx_obj_deque_t, items, vx_obj_t, (size_t)maxlen + 1, type);
    o->alloc = (size_t)maxlen + 1;
    o->i_get = 0;
    o->i_put = 0;
    o->flags = n_args > 2 ? (vx_uint_t)vx_obj_get_int(args[2]) : 0;
    // Flags and indices must be set by now, because the initial items go through deque_append:
    // deque([1, 2, 3], 2) keeps 2 and 3, or raises "full" if flag bit 0 is set.
    deque_extend(VX_OBJ_FROM_PTR(o), args[0]);
    return VX_OBJ_FROM_PTR(o);
}

static vx_obj_t deque_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_deque_t *self = VX_OBJ_TO_PTR<vx_obj_deque_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            // Comparing the indices is enough here; no length has to be worked out.
            return vx_obj_new_bool(self->i_get != self->i_put);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(deque_len(self));
        default:
            return VX_OBJ_NULL;
    }
}

// d[i] and d[i] = x by integer index; no slices, no deletion.
static vx_obj_t deque_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    if (value == VX_OBJ_NULL) {
        return VX_OBJ_NULL;
    }
    vx_obj_deque_t *self = VX_OBJ_TO_PTR<vx_obj_deque_t>(self_in);
    // The index counts from the left end, so i_get turns it into a slot. Both terms are below
    // alloc, so one subtraction undoes the wrap: alloc 4, i_get 3, index 2 gives 5, then slot 1.
    size_t i = vx_get_index(self->base.type, deque_len(self), index, false) + self->i_get;
    if (i >= self->alloc) {
        i -= self->alloc;
    }
    // The sentinel marks a load; any other value reaching this point is stored in the slot.
    if (value == VX_OBJ_SENTINEL) {
        return self->items[i];
    }
    self->items[i] = value;
    return vx_const_none;
}

// Iteration from the left, built in the caller's iteration buffer. It stops
// at an empty slot too, so a deque emptied meanwhile ends the loop.
struct vx_obj_deque_it_t {
    vx_obj_base_t base;
    vx_iternext_fun_t iternext;
    vx_obj_deque_t *deque;
    size_t cur;
};

static vx_obj_t deque_it_iternext(vx_obj_t self_in) {
    vx_obj_deque_it_t *self = VX_OBJ_TO_PTR<vx_obj_deque_it_t>(self_in);
    vx_obj_deque_t *deque = self->deque;
    if (self->cur == deque->i_put) {
        return VX_OBJ_STOP_ITERATION;
    }
    vx_obj_t item = deque->items[self->cur];
    // Wraps the way the ring does: with alloc 4, i_get 3 and i_put 1, slots 3 and 0 are visited.
    self->cur = self->cur + 1 == deque->alloc ? 0 : self->cur + 1;
    return item;
}

static vx_obj_t deque_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    // The iterator is built over the caller's buffer with no allocation, so it must fit there, and
    // the buffer must outlive the loop.
    static_assert(sizeof(vx_obj_deque_it_t) <= sizeof(vx_obj_iter_buf_t));
    vx_obj_deque_it_t *o = reinterpret_cast<vx_obj_deque_it_t *>(iter_buf);
    o->base.type = &vx_type_polymorph_iter;
    // The iterator type is not specific to deques, so the step function travels in the object
    // itself.
    o->iternext = deque_it_iternext;
    o->deque = VX_OBJ_TO_PTR<vx_obj_deque_t>(o_in);
    o->cur = o->deque->i_get;
    return VX_OBJ_FROM_PTR(o);
}

static const vx_rom_map_elem_t deque_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_append), VX_ROM_PTR(&deque_append_obj)},
    {VX_ROM_QSTR(VX_QSTR_appendleft), VX_ROM_PTR(&deque_appendleft_obj)},
    {VX_ROM_QSTR(VX_QSTR_extend), VX_ROM_PTR(&deque_extend_obj)},
    {VX_ROM_QSTR(VX_QSTR_pop), VX_ROM_PTR(&deque_pop_obj)},
    {VX_ROM_QSTR(VX_QSTR_popleft), VX_ROM_PTR(&deque_popleft_obj)},
};
static VX_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(vx_type_deque, VX_QSTR_deque, 0,
    vx_slot_make_new(deque_make_new),
    vx_slot_unary_op(deque_unary_op),
    vx_slot_subscr(deque_subscr),
    vx_slot_iter(deque_getiter),
    vx_slot_locals_dict(&deque_locals_dict));
