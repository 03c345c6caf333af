// Lists: growable sequences of object words, and their in-place quicksort.
//
// Any operation that calls user code (__eq__, __lt__, a key function) reads
// the list's length and item array again after every call: that code may
// grow, shrink or clear the list and so move or free the array.
#include <cstring>

#include "py/objseq.h"
#include "py/objstr.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// Keeps each list as a record with an item array, its capacity alloc and its used length len.
// Methods reach the array through the record, and the growing and shrinking paths keep the slots
// between len and alloc null, which vx_obj_list_set_len relies on. Appending grows the array and
// list_pop_at shrinks it; the insert, extend, remove and subscript code builds on these two or
// moves runs of items itself. Sorting takes the array out of the record while user code may run
// and puts it back afterwards.
static vx_obj_list_t *list_new(size_t n) {
    vx_obj_list_t *o = vx_obj_malloc(vx_obj_list_t, &vx_type_list);
    // Even an empty list gets four slots, so the first few appends need no reallocation.
    o->alloc = n < 4 ? 4 : n;
    o->len = n;
    o->items = m_new0(vx_obj_t, o->alloc);
    return o;
}

vx_obj_t vx_obj_new_list(size_t n, const vx_obj_t *items) {
    vx_obj_list_t *o = list_new(n);
    // With null items the list has n null slots, which the caller must fill before the list is
    // used.
    if (items != nullptr && n != 0) {
        memcpy(o->items, items, n * sizeof(vx_obj_t));
    }
    return VX_OBJ_FROM_PTR(o);
}

// Sets the length, growing the capacity to exactly len when needed; the new
// slots are null.
void vx_obj_list_set_len(vx_obj_t self_in, size_t len) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    // The old capacity is still needed to find the slots to clear, so alloc is updated last.
    // Growing within the capacity clears nothing, since unused slots are already null.
    if (len > self->alloc) {
        self->items = m_renew(vx_obj_t, self->items, self->alloc, len);
        memset(self->items + self->alloc, 0, (len - self->alloc) * sizeof(vx_obj_t));
        // Shrinking keeps the capacity but clears the dropped slots, so the array no longer refers
        // to those items and a later growth finds nulls.
        self->alloc = len;
    } else if (len < self->len) {
        memset(self->items + len, 0, (self->len - len) * sizeof(vx_obj_t));
    }
    self->len = len;
}

static void list_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_list_t *o = VX_OBJ_TO_PTR<vx_obj_list_t>(o_in);
    // Items are shown by their repr even when the list itself is printed as a plain string, so
    // strings inside it keep their quotes. Only JSON output passes its own kind down.
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    vx_print_str(print, "[");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            vx_print_str(print, ", ");
        }
        vx_obj_print_helper(print, o->items[i], kind);
    }
    vx_print_str(print, "]");
}

vx_obj_t vx_obj_list_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 1, false));
    // The result is a new list even when the argument is already one; its items are shared, not
    // copied.
    vx_obj_t list = vx_obj_new_list(0, nullptr);
    if (n_args == 1) {
        vx_obj_list_extend(list, args[0]);
    }
    return list;
}

static vx_obj_t list_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(self->len != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(self->len);
        default:
            return VX_OBJ_NULL;
    }
}

// The list record behind a list or an instance of a class derived from it.
static vx_obj_list_t *list_of(vx_obj_t o) {
    vx_obj_t native = vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_list));
    return native == VX_OBJ_NULL ? nullptr : VX_OBJ_TO_PTR<vx_obj_list_t>(native);
}

// Lexicographic comparison of two lists, re-reading both after every call of
// user code. `<` and `<=` are `>` and `>=` with the operands exchanged.
static bool list_cmp(vx_binary_op_t op, vx_obj_list_t *a, vx_obj_list_t *b) {
    // Lists of different lengths cannot be equal, so no item needs comparing. Ordering cannot stop
    // here, because an early item may decide it.
    if (op == VX_BINARY_OP_EQUAL && a->len != b->len) {
        return false;
    }
    // [1, 2] < [1, 3] is turned into [1, 3] > [1, 2], so the code below handles only equality, >
    // and >=.
    if (op == VX_BINARY_OP_LESS || op == VX_BINARY_OP_LESS_EQUAL) {
        vx_obj_list_t *t = a;
        a = b;
        b = t;
        op = op == VX_BINARY_OP_LESS ? VX_BINARY_OP_MORE : VX_BINARY_OP_MORE_EQUAL;
    }
    for (size_t i = 0; i < a->len && i < b->len; i++) {
        vx_obj_t x = a->items[i];
        vx_obj_t y = b->items[i];
        // Identical words count as equal without a call, so an item that is not equal to itself,
        // such as a NaN object, still matches itself here.
        if (x != y && !vx_obj_equal(x, y)) {
            if (op == VX_BINARY_OP_EQUAL) {
                return false;
            }
            // The first unequal pair decides the whole comparison; later items are not looked at.
            return vx_obj_is_true(vx_binary_op(op, x, y));
        }
    }
    if (op == VX_BINARY_OP_EQUAL) {
        // The lengths are compared again because the equality calls may have changed either list
        // since the test at the top.
        return a->len == b->len;
    }
    // One list is a prefix of the other. With equal lengths only >= holds; otherwise the longer
    // list is the greater, so [1, 2, 3] > [1, 2].
    if (a->len == b->len) {
        return op == VX_BINARY_OP_MORE_EQUAL;
    }
    return a->len > b->len;
}

static vx_obj_t list_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    vx_obj_list_t *o = VX_OBJ_TO_PTR<vx_obj_list_t>(lhs);
    switch (op) {
        case VX_BINARY_OP_ADD: {
            vx_obj_list_t *p = list_of(rhs);
            if (p == nullptr) {
                return VX_OBJ_NULL;
            }
            // No user code runs between reading the lengths and copying, so n still matches both
            // arrays.
            size_t n = o->len + p->len;
            vx_obj_list_t *s = list_new(n);
            memcpy(s->items, o->items, o->len * sizeof(vx_obj_t));
            memcpy(s->items + o->len, p->items, p->len * sizeof(vx_obj_t));
            return VX_OBJ_FROM_PTR(s);
        }
        case VX_BINARY_OP_INPLACE_ADD:
            vx_obj_list_extend(lhs, rhs);
            // The same object is returned, so every name bound to the list sees the added items.
            return lhs;
        case VX_BINARY_OP_MULTIPLY:
        case VX_BINARY_OP_INPLACE_MULTIPLY:
        case VX_BINARY_OP_REVERSE_MULTIPLY: {
            size_t n;
            if (!vx_seq_repeat_count(rhs, &n)) {
                return VX_OBJ_NULL;
            }
            size_t total = vx_seq_multiply_len(o->len, n);
            vx_obj_list_t *s = list_new(total);
            vx_seq_multiply(o->items, sizeof(vx_obj_t), o->len, n, s->items);
            return VX_OBJ_FROM_PTR(s);
        }
        case VX_BINARY_OP_EQUAL:
        case VX_BINARY_OP_LESS:
        case VX_BINARY_OP_LESS_EQUAL:
        case VX_BINARY_OP_MORE:
        case VX_BINARY_OP_MORE_EQUAL: {
            vx_obj_list_t *p = list_of(rhs);
            if (p == nullptr) {
                // Equality with something that is not a list has an answer, False. Ordering has
                // none, and null reports it as unsupported.
                return op == VX_BINARY_OP_EQUAL ? vx_const_false : VX_OBJ_NULL;
            }
            // Items that are lists come back here through vx_obj_equal, so deep nesting has to be
            // checked against the machine stack.
            vx_cstack_check();
            return vx_obj_new_bool(list_cmp(op, o, p));
        }
        // For this operator the list is on the left and the value looked for on the right.
        case VX_BINARY_OP_CONTAINS:
            for (size_t i = 0; i < o->len; i++) {
                vx_obj_t item = o->items[i];
                if (item == rhs || vx_obj_equal(item, rhs)) {
                    return vx_const_true;
                }
            }
            return vx_const_false;
        default:
            return VX_OBJ_NULL;
    }
}

// a[i:j] = items (step 1): the run is replaced, the tail moved. No user code
// runs here, so the arrays stay put; the caller copies the items when they
// are the list's own.
static void list_assign_slice(vx_obj_list_t *self, const vx_bound_slice_t *slice, size_t n_new,
                              const vx_obj_t *new_items) {
    size_t start = slice->start;
    size_t stop = slice->stop;
    size_t old_len = self->len;
    size_t n_old = stop - start;
    // Requires start <= stop <= len. Replacing [1:3] of five items by three gives 5 - 2 + 3 = 6.
    size_t new_len = old_len - n_old + n_new;
    // The new items fit inside the replaced run, so writing them first cannot touch the tail. The
    // tail then closes the gap and the freed slots at the end are cleared. A deletion comes here
    // with n_new = 0 and no array.
    if (n_new <= n_old) {
        if (n_new != 0) {
            memcpy(self->items + start, new_items, n_new * sizeof(vx_obj_t));
        }
        memmove(self->items + start + n_new, self->items + stop, (old_len - stop) * sizeof(vx_obj_t));
        memset(self->items + new_len, 0, (old_len - new_len) * sizeof(vx_obj_t));
    } else {
        if (new_len > self->alloc) {
            self->items = m_renew(vx_obj_t, self->items, self->alloc, new_len);
            self->alloc = new_len;
        }
        // When growing, the tail must move before the new items are written, or they would
        // overwrite its start. Replacing [1:3] of five items by three moves items 3 and 4 up to 4
        // and 5, then fills 1 to 3.
        memmove(self->items + start + n_new, self->items + stop, (old_len - stop) * sizeof(vx_obj_t));
        memcpy(self->items + start, new_items, n_new * sizeof(vx_obj_t));
    }
    self->len = new_len;
}

static vx_obj_t list_pop_at(vx_obj_list_t *self, size_t index);

// One function serves three operations, told apart by value: the sentinel reads, null deletes, and
// anything else is stored.
static vx_obj_t list_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    if (vx_obj_is_type(index, &vx_type_slice)) {
        vx_bound_slice_t slice;
        bool fast = vx_seq_get_fast_slice_indexes(self->len, index, &slice);
        if (value == VX_OBJ_SENTINEL) {
            if (!fast) {
                return vx_seq_extract_slice(self->items, &slice);
            }
            return vx_obj_new_list(slice.stop - slice.start, self->items + slice.start);
        }
        // Slices that are not fast can be read but not assigned to or deleted.
        if (!fast) {
            vx_raise_NotImplementedError(nullptr);
        }
        size_t n_new = 0;
        vx_obj_t *new_items = nullptr;
        // A deletion skips this and goes on as an assignment of zero items.
        if (value != VX_OBJ_NULL) {
            vx_obj_get_array(value, &n_new, &new_items);
            if (value == self_in && n_new != 0) {
                // a[i:j] = a: the source moves while the list grows.
                vx_obj_t copy = vx_obj_new_tuple(n_new, new_items);
                new_items = VX_OBJ_TO_PTR<vx_obj_tuple_t>(copy)->items;
            }
        }
        list_assign_slice(self, &slice, n_new, new_items);
        return vx_const_none;
    }
    // From here i is an offset into the array, with negative indexes already resolved against the
    // length.
    size_t i = vx_get_index(self->base.type, self->len, index, false);
    if (value == VX_OBJ_SENTINEL) {
        return self->items[i];
    }
    if (value == VX_OBJ_NULL) {
        list_pop_at(self, i);
    } else {
        self->items[i] = value;
    }
    return vx_const_none;
}

// The index may also be a slice, and a null value deletes instead of storing, as in list_subscr.
void vx_obj_list_store(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    list_subscr(self_in, index, value);
}

// ---- Growth ----------------------------------------------------------------------------

vx_obj_t vx_obj_list_append(vx_obj_t self_in, vx_obj_t arg) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    if (self->len >= self->alloc) {
        // Doubling keeps the average cost of an append constant: the capacity goes 4, 8, 16 and so
        // on. The zero case is separate because doubling zero would never grow.
        size_t new_alloc = self->alloc ? self->alloc * 2 : 4;
        self->items = m_renew(vx_obj_t, self->items, self->alloc, new_alloc);
        memset(self->items + self->alloc, 0, (new_alloc - self->alloc) * sizeof(vx_obj_t));
        self->alloc = new_alloc;
    }
    self->items[self->len++] = arg;
    return vx_const_none;
}

vx_obj_t vx_obj_list_extend(vx_obj_t self_in, vx_obj_t arg_in) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    // Only an exact list is copied as a block. Instances of derived classes may define their own
    // iteration, so they take the loop below.
    if (vx_obj_is_type(arg_in, &vx_type_list)) {
        vx_obj_list_t *arg = VX_OBJ_TO_PTR<vx_obj_list_t>(arg_in);
        size_t arg_len = arg->len; // a.extend(a) adds the items once
        if (self->len + arg_len > self->alloc) {
            // Four spare slots let a few appends follow without another reallocation: 3 items plus
            // 5 give a capacity of 12.
            size_t new_alloc = self->len + arg_len + 4;
            self->items = m_renew(vx_obj_t, self->items, self->alloc, new_alloc);
            memset(self->items + self->alloc, 0, (new_alloc - self->alloc) * sizeof(vx_obj_t));
            self->alloc = new_alloc;
        }
        // arg->items is read only now, because in a.extend(a) the reallocation above may have
        // moved that very array. Source and target cannot overlap, as the copy starts at the old
        // length.
        memcpy(self->items + self->len, arg->items, arg_len * sizeof(vx_obj_t));
        self->len += arg_len;
    } else {
        vx_obj_iter_buf_t iter_buf;
        vx_obj_t iter = vx_getiter(arg_in, &iter_buf);
        vx_obj_t item;
        // Items are added one at a time, so those already added stay if the iterator raises. The
        // append looks up the array afresh each time, so the iterator's code may change the list.
        while ((item = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
            vx_obj_list_append(self_in, item);
        }
    }
    return vx_const_none;
}

// Removes and returns item `index`; a capacity more than twice the new length
// (and above 4) is halved once.
static vx_obj_t list_pop_at(vx_obj_list_t *self, size_t index) {
    vx_obj_t ret = self->items[index];
    // The length drops first, so len - index is the number of items behind the removed one: with 5
    // items and index 1, three are moved.
    self->len -= 1;
    memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(vx_obj_t));
    self->items[self->len] = VX_OBJ_NULL;
    // alloc > 2 * len means that half the capacity still holds all items. A capacity of 16 becomes
    // 8 when the length falls to 7.
    if (self->alloc > 4 && self->alloc > 2 * self->len) {
        self->items = m_renew(vx_obj_t, self->items, self->alloc, self->alloc / 2);
        self->alloc /= 2;
    }
    return ret;
}

vx_obj_t vx_obj_list_pop(size_t n_args, const vx_obj_t *args) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(args[0]);
    // An empty list is tested before the index is resolved, so it gets its own message whatever
    // index was given.
    if (self->len == 0) {
        vx_raise_msg_varg(&vx_type_IndexError, VX_ERROR_TEXT("pop from empty %q"), VX_QSTR_list);
    }
    // n_args counts the list itself, so 1 means that no index was given and the last item is
    // taken.
    size_t index = vx_get_index(self->base.type, self->len, n_args == 1 ? VX_OBJ_NEW_SMALL_INT(-1) : args[1], false);
    return list_pop_at(self, index);
}

// ---- Sort ----------------------------------------------------------------------------------

// The order of two exact texts (interned or str records): their bytes,
// then their lengths, as `<` on str has it (UTF-8 keeps code point order).
static inline int list_text_cmp(vx_obj_t a, vx_obj_t b) {
    size_t a_len, b_len;
    const byte *a_data = vx_obj_str_data(a, &a_len);
    const byte *b_data = vx_obj_str_data(b, &b_len);
    int c = memcmp(a_data, b_data, a_len < b_len ? a_len : b_len);
    if (c != 0) {
        return c;
    }
    return a_len < b_len ? -1 : a_len > b_len ? 1 : 0;
}

enum list_order_t { LIST_LESS, LIST_NOT_LESS, LIST_UNDECIDED };

// a < b without the operator's dispatch for the keys sorts mostly see:
// small integers, exact texts, and exact tuples whose items, up to the first
// that differ, are such. Anything else (floats, big integers, subclasses,
// user types, nested tuples) is left undecided for the operator, as is a
// tuple holding one before the items that settle it.
static inline list_order_t list_less_fast(vx_obj_t a, vx_obj_t b) {
    if (vx_obj_is_small_int(a) && vx_obj_is_small_int(b)) {
        return (vx_int_t)a < (vx_int_t)b ? LIST_LESS : LIST_NOT_LESS;  // the tag bit keeps the order
    }
    if (vx_obj_is_str(a) && vx_obj_is_str(b)) {
        return list_text_cmp(a, b) < 0 ? LIST_LESS : LIST_NOT_LESS;
    }
    if (vx_obj_is_type(a, &vx_type_tuple) && vx_obj_is_type(b, &vx_type_tuple)) {
        const vx_obj_tuple_t *ta = VX_OBJ_TO_PTR<const vx_obj_tuple_t>(a);
        const vx_obj_tuple_t *tb = VX_OBJ_TO_PTR<const vx_obj_tuple_t>(b);
        size_t n = ta->len < tb->len ? ta->len : tb->len;
        for (size_t i = 0; i < n; i++) {
            vx_obj_t x = ta->items[i];
            vx_obj_t y = tb->items[i];
            if (vx_obj_is_small_int(x) && vx_obj_is_small_int(y)) {
                if (x != y) {
                    return (vx_int_t)x < (vx_int_t)y ? LIST_LESS : LIST_NOT_LESS;
                }
            } else if (vx_obj_is_str(x) && vx_obj_is_str(y)) {
                int c = x == y ? 0 : list_text_cmp(x, y);
                if (c != 0) {
                    return c < 0 ? LIST_LESS : LIST_NOT_LESS;
                }
            } else {
                return LIST_UNDECIDED;
            }
        }
        return ta->len < tb->len ? LIST_LESS : LIST_NOT_LESS;
    }
    return LIST_UNDECIDED;
}

// Compares through the `<` operator, calling the key function (if any) at
// every comparison; the common keys are compared in place.
struct list_less_generic {
    vx_obj_t key_fn;
    bool less(vx_obj_t a, vx_obj_t b) const {
        list_order_t o = list_less_fast(a, b);
        if (o != LIST_UNDECIDED) {
            return o == LIST_LESS;
        }
        return vx_obj_is_true(vx_binary_op(VX_BINARY_OP_LESS, a, b));
    }
    vx_obj_t key(vx_obj_t x) const {
        return key_fn == VX_OBJ_NULL ? x : vx_call_function_1(key_fn, x);
    }
};

// Lists of small integers without a key function compare in place.
struct list_less_small_int {
    bool less(vx_obj_t a, vx_obj_t b) const {
        return (vx_int_t)a < (vx_int_t)b; // the tag bit keeps the order
    }
    vx_obj_t key(vx_obj_t x) const {
        return x;
    }
};

// Quicksort of items (head, tail]: head is one before the first item, tail
// the last. The pivot is the last item; the smaller side recurses and the
// larger one loops, so the depth stays logarithmic.
template <typename Cmp>
static void list_quicksort(vx_obj_t *items, ptrdiff_t head, ptrdiff_t tail, const Cmp &cmp, bool expected) {
    vx_cstack_check();
    // A range of none or one item is already sorted; head + 1 is its first position.
    while (tail > head + 1) {
        ptrdiff_t h = head;
        ptrdiff_t t = tail;
        // The pivot's key is computed once per pass. The item itself stays at tail, outside both
        // scans, until it is swapped into place.
        vx_obj_t pivot = cmp.key(items[tail]);
        for (;;) {
            // Both scans step before they look, so h starts at the first item and t just before
            // the pivot. Sorting 3, 1, 2 ascending takes pivot 2, stops at 3 and 1 and swaps them
            // to 1, 3, 2; then h stops at position 1 and t passes it. The h < t tests keep the
            // scans inside the range even if comparisons contradict each other.
            do {
                ++h;
            } while (h < t && cmp.less(cmp.key(items[h]), pivot) == expected);
            do {
                --t;
            } while (h < t && cmp.less(pivot, cmp.key(items[t])) == expected);
            if (h >= t) {
                break;
            }
            vx_obj_t x = items[h];
            items[h] = items[t];
            items[t] = x;
        }
        // h is now the first position of the upper part, so this swap puts the pivot in its final
        // place: 1, 3, 2 becomes 1, 2, 3.
        vx_obj_t x = items[h];
        items[h] = items[tail];
        items[tail] = x;
        // The remaining ranges are (head, h - 1] and (h, tail]; the pivot at h belongs to neither,
        // so both are shorter than the range just split and the loop must end.
        if (h - head < tail - h) {
            list_quicksort(items, head, h - 1, cmp, expected);
            head = h;
        } else {
            list_quicksort(items, h, tail, cmp, expected);
            tail = h - 1;
        }
    }
}

// Sorts the list in place. While user code can run (comparisons, the key
// function) the list is detached from its array and holds an empty one of
// its own, so nothing that code does can move the array being sorted; the
// array is put back afterwards, also when an exception passes (the list is
// then partly sorted). A list changed meanwhile raises ValueError once
// restored.
void vx_obj_list_sort_in_place(vx_obj_t self_in, vx_obj_t key_fn, bool reverse) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    // With fewer than two items nothing is compared, and the key function is not called.
    if (self->len < 2) {
        return;
    }
    // The quick path needs every item to be a small integer. It runs no user code, so the array
    // can stay in the list while it is sorted.
    bool all_small = key_fn == VX_OBJ_NULL;
    for (size_t i = 0; all_small && i < self->len; i++) {
        all_small = vx_obj_is_small_int(self->items[i]);
    }
    if (all_small) {
        list_less_small_int cmp;
        list_quicksort(self->items, -1, (ptrdiff_t)self->len - 1, cmp, !reverse);
        return;
    }
    vx_obj_t *items = self->items;
    size_t len = self->len;
    size_t alloc = self->alloc;
    // The address of this array is kept to recognise a change later, so it has to be the one the
    // list holds during the sort.
    vx_obj_t *stand_in = m_new0(vx_obj_t, 4);
    self->items = stand_in;
    self->len = 0;
    self->alloc = 4;
    nlr_buf_t nlr;
    // nlr_push returns zero when set up and nonzero when an exception jumps back here. The saved
    // items, len and alloc do not change after this call, so they are still valid after such a
    // jump.
    bool raised = nlr_push(&nlr) != 0;
    if (!raised) {
        list_less_generic cmp = {key_fn};
        list_quicksort(items, -1, (ptrdiff_t)len - 1, cmp, !reverse);
        nlr_pop();
    }
    // This must be read before the fields are restored. One append during the sort, for instance,
    // leaves len at 1.
    bool modified = self->items != stand_in || self->len != 0 || self->alloc != 4;
    // Frees whatever array the list holds now, not stand_in, since user code may have replaced it
    // by growing the list.
    m_del(vx_obj_t, self->items, self->alloc);
    self->items = items;
    self->len = len;
    self->alloc = alloc;
    // The exception from user code is passed on ahead of the ValueError, and only after the list
    // has its items back.
    if (raised) {
        nlr_jump(nlr.ret_val);
    }
    if (modified) {
        vx_raise_ValueError(VX_ERROR_TEXT("list modified during sort"));
    }
}

// ---- Methods ------------------------------------------------------------------------------

static vx_obj_t list_append(vx_obj_t self_in, vx_obj_t arg) {
    return vx_obj_list_append(self_in, arg);
}
static VX_DEFINE_CONST_FUN_OBJ_2(list_append_obj, list_append);

static vx_obj_t list_extend(vx_obj_t self_in, vx_obj_t arg) {
    return vx_obj_list_extend(self_in, arg);
}
static VX_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, list_extend);

static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, vx_obj_list_pop);

static vx_obj_t list_clear(vx_obj_t self_in) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    self->len = 0;
    // The capacity returns to the minimum of a new list. The four slots kept may still hold old
    // items, so they are cleared after the reallocation.
    self->items = m_renew(vx_obj_t, self->items, self->alloc, 4);
    self->alloc = 4;
    memset(self->items, 0, 4 * sizeof(vx_obj_t));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, list_clear);

// The copy is shallow: it has its own array but refers to the same items.
static vx_obj_t list_copy(vx_obj_t self_in) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    return vx_obj_new_list(self->len, self->items);
}
static VX_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);

static vx_obj_t list_count(vx_obj_t self_in, vx_obj_t value) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    size_t n = 0;
    for (size_t i = 0; i < self->len; i++) {
        if (vx_obj_equal(self->items[i], value)) {
            n++;
        }
    }
    return VX_OBJ_NEW_SMALL_INT(n);
}
static VX_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);

// The first position of x in [start, end); the bounds are taken against the
// length at the call and the scan stops early if the list shrinks.
static vx_int_t list_find(vx_obj_list_t *self, size_t n_args, const vx_obj_t *args) {
    size_t start = n_args >= 3 ? vx_seq_bound_arg(args[2], self->len, 0) : 0;
    size_t stop = n_args >= 4 ? vx_seq_bound_arg(args[3], self->len, self->len) : self->len;
    for (size_t i = start; i < stop && i < self->len; i++) {
        if (vx_obj_equal(self->items[i], args[1])) {
            return (vx_int_t)i;
        }
    }
    return -1;
}

static vx_obj_t list_index(size_t n_args, const vx_obj_t *args) {
    vx_int_t i = list_find(VX_OBJ_TO_PTR<vx_obj_list_t>(args[0]), n_args, args);
    if (i < 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("object not in sequence"));
    }
    return VX_OBJ_NEW_SMALL_INT(i);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index);

static vx_obj_t list_insert(vx_obj_t self_in, vx_obj_t idx, vx_obj_t obj) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    vx_int_t len = (vx_int_t)self->len;
    vx_int_t index = vx_obj_get_int(idx);
    // Out-of-range positions are clamped, not refused: with three items, -1 means 2, -10 means 0
    // and 10 means 3.
    if (index < 0) {
        index += len;
        if (index < 0) {
            index = 0;
        }
    } else if (index > len) {
        index = len;
    }
    // Appending a null makes room for one more item and may move the array, so items is read from
    // the record again afterwards. len is still the old length: with 3 items and index 1, two are
    // shifted up.
    vx_obj_list_append(self_in, VX_OBJ_NULL);
    memmove(self->items + index + 1, self->items + index, (len - index) * sizeof(vx_obj_t));
    self->items[index] = obj;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, list_insert);

static vx_obj_t list_remove(vx_obj_t self_in, vx_obj_t value) {
    // Lays the operands out as a method call would, so that list_find can be shared; a count of 2
    // means no bounds.
    vx_obj_t args[2] = {self_in, value};
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    vx_int_t i = list_find(self, 2, args);
    if (i < 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("object not in sequence"));
    }
    // The comparison may have shrunk the list: a position now past its end
    // has nothing left to remove.
    if ((size_t)i < self->len) {
        list_pop_at(self, (size_t)i);
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, list_remove);

static vx_obj_t list_reverse(vx_obj_t self_in) {
    vx_obj_list_t *self = VX_OBJ_TO_PTR<vx_obj_list_t>(self_in);
    // j is one past the part still to be swapped. Five items swap 0 with 4 and 1 with 3, and the
    // middle one stays. Writing the test as i + 1 < j avoids j - 1, which would wrap around for an
    // empty list.
    for (size_t i = 0, j = self->len; i + 1 < j; i++) {
        --j;
        vx_obj_t t = self->items[i];
        self->items[i] = self->items[j];
        self->items[j] = t;
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);

// sort(*, key=None, reverse=False)
static vx_obj_t list_sort(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    // These positions index the parsed values, so their order must match the rows of the table
    // below.
    enum { ARG_key, ARG_reverse };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_key, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_reverse, VX_ARG_KW_ONLY | VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // The list itself is the first positional argument and is skipped; what remains must be given
    // by keyword.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The sort takes null, not None, to mean no key function, and only then can it use the
    // small-integer path.
    vx_obj_t key = args[ARG_key].u_obj == vx_const_none ? VX_OBJ_NULL : args[ARG_key].u_obj;
    vx_obj_list_sort_in_place(pos_args[0], key, args[ARG_reverse].u_bool);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, list_sort);

static const vx_rom_map_elem_t list_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_append), VX_ROM_PTR(&list_append_obj)},
    {VX_ROM_QSTR(VX_QSTR_clear), VX_ROM_PTR(&list_clear_obj)},
    {VX_ROM_QSTR(VX_QSTR_copy), VX_ROM_PTR(&list_copy_obj)},
    {VX_ROM_QSTR(VX_QSTR_count), VX_ROM_PTR(&list_count_obj)},
    {VX_ROM_QSTR(VX_QSTR_extend), VX_ROM_PTR(&list_extend_obj)},
    {VX_ROM_QSTR(VX_QSTR_index), VX_ROM_PTR(&list_index_obj)},
    {VX_ROM_QSTR(VX_QSTR_insert), VX_ROM_PTR(&list_insert_obj)},
    {VX_ROM_QSTR(VX_QSTR_pop), VX_ROM_PTR(&list_pop_obj)},
    {VX_ROM_QSTR(VX_QSTR_remove), VX_ROM_PTR(&list_remove_obj)},
    {VX_ROM_QSTR(VX_QSTR_reverse), VX_ROM_PTR(&list_reverse_obj)},
    {VX_ROM_QSTR(VX_QSTR_sort), VX_ROM_PTR(&list_sort_obj)},
};
static VX_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

// ---- Iteration ---------------------------------------------------------------------------

// The iterator reads the list's length on every step, so items appended
// during a loop are visited.
struct vx_obj_list_it_t {
    vx_obj_base_t base;
    vx_iternext_fun_t iternext;
    vx_obj_list_t *list;
    size_t cur;
};

// If the list has shrunk below cur the loop simply ends, so a removed slot is not read.
static vx_obj_t list_it_iternext(vx_obj_t self_in) {
    vx_obj_list_it_t *self = VX_OBJ_TO_PTR<vx_obj_list_it_t>(self_in);
    if (self->cur < self->list->len) {
        return self->list->items[self->cur++];
    }
    return VX_OBJ_STOP_ITERATION;
}

// The iterator is built in the caller's buffer instead of being allocated, so it is valid only as
// long as that buffer. It refers to the list itself, not to a copy of the items.
vx_obj_t vx_obj_list_getiter(vx_obj_t o_in, vx_obj_iter_buf_t *iter_buf) {
    // The record is written over the buffer, so a field added to it must not make it larger than
    // the buffer.
    static_assert(sizeof(vx_obj_list_it_t) <= sizeof(vx_obj_iter_buf_t));
    vx_obj_list_it_t *o = reinterpret_cast<vx_obj_list_it_t *>(iter_buf);
    o->base.type = &vx_type_polymorph_iter;
    o->iternext = list_it_iternext;
    o->list = VX_OBJ_TO_PTR<vx_obj_list_t>(o_in);
    o->cur = 0;
    return VX_OBJ_FROM_PTR(o);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_list, VX_QSTR_list, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON | TYPE_FLAG_STACK_SLICE,
    vx_slot_make_new(vx_obj_list_make_new),
    vx_slot_print(list_print),
    vx_slot_unary_op(list_unary_op),
    vx_slot_binary_op(list_binary_op),
    vx_slot_subscr(list_subscr),
    vx_slot_iter(vx_obj_list_getiter),
    vx_slot_locals_dict(&list_locals_dict));
