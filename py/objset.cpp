// set and frozenset over the hashed sets of the maps module.
//
// Operands that are not sets are first gathered into temporary sets where a
// set is needed; temporary sets are cleared afterwards so their tables go
// back to the heap at once.
#include <cstring>

#include "py/objdict.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vxprint.h"

// Implements set and frozenset on one record type and one group of functions, with the hash table
// work left to vx_set_lookup and its modes. Methods that change a set pass check_set first; union,
// difference and their like apply the same internal helpers to a new object. set_of finds the
// record behind an operand, which lets helpers notice that an operand is the very set they are
// changing and avoid altering a table while walking it. Operators go through set_binary_op, which
// needs a set on the right except for membership and equality.
static bool is_set_or_frozenset(vx_obj_t o) {
    return vx_obj_is_type(o, &vx_type_set) || vx_obj_is_type(o, &vx_type_frozenset);
}

// The set record behind a set, a frozenset or an instance of a class derived
// from one; null otherwise.
static vx_obj_set_t *set_of(vx_obj_t o) {
    if (is_set_or_frozenset(o)) {
        return VX_OBJ_TO_PTR<vx_obj_set_t>(o);
    }
    // For an instance of a derived class the cast result, not o, holds the record. set is tried
    // first, then frozenset.
    vx_obj_t native = vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_set));
    if (native == VX_OBJ_NULL) {
        native = vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_frozenset));
    }
    return native == VX_OBJ_NULL ? nullptr : VX_OBJ_TO_PTR<vx_obj_set_t>(native);
}

static vx_obj_set_t *set_new(const vx_obj_type_t *type, size_t n) {
    vx_obj_set_t *o = vx_obj_malloc(vx_obj_set_t, type);
    vx_set_init(&o->set, n);
    return o;
}

vx_obj_t vx_obj_new_set(size_t n_args, const vx_obj_t *items) {
    vx_obj_set_t *o = set_new(&vx_type_set, n_args);
    for (size_t i = 0; i < n_args; i++) {
        // Duplicates are dropped here, since an item is added only when no equal one is present:
        // items 1, 1, 2 leave a set of two.
        vx_set_lookup(&o->set, items[i], VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return VX_OBJ_FROM_PTR(o);
}

// Does not check the type: self_in must point directly to a set record, not to an instance of a
// derived class. set_add checks before calling.
void vx_obj_set_store(vx_obj_t self_in, vx_obj_t item) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    vx_set_lookup(&self->set, item, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

static void set_update_int(vx_obj_set_t *self, vx_obj_t other) {
    vx_obj_set_t *o = set_of(other);
    // Updating a set with itself changes nothing, and this avoids adding to a table while walking
    // it. The test compares records, so a derived instance wrapping self is caught too.
    if (o == self) {
        return;
    }
    vx_obj_t iter = vx_getiter(other, nullptr);
    vx_obj_t next;
    while ((next = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        vx_set_lookup(&self->set, next, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
}

// A set holding the items of other: other itself when it is a set.
static vx_obj_set_t *as_set(vx_obj_t other, bool *temporary) {
    // When temporary comes back true the caller clears the set after use. When it is false the set
    // belongs to the operand, and clearing it would destroy the operand's items.
    vx_obj_set_t *o = set_of(other);
    *temporary = o == nullptr;
    if (o == nullptr) {
        o = set_new(&vx_type_set, 0);
        set_update_int(o, other);
    }
    return o;
}

static void set_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    bool is_frozen = self->base.type == &vx_type_frozenset;
    // Empty sets print as a call, such as set(), because {} is the literal for an empty dict.
    if (self->set.used == 0) {
        vx_printf(print, "%q()", (qstr)self->base.type->name);
        return;
    }
    if (is_frozen) {
        vx_print_str(print, "frozenset(");
    }
    vx_print_str(print, "{");
    bool first = true;
    for (size_t i = 0; i < self->set.alloc; i++) {
        if (vx_set_slot_is_filled(&self->set, i)) {
            if (!first) {
                vx_print_str(print, ", ");
            }
            first = false;
            vx_obj_print_helper(print, self->set.table[i], PRINT_REPR);
        }
    }
    vx_print_str(print, "}");
    if (is_frozen) {
        vx_print_str(print, ")");
    }
}

static vx_obj_t set_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 1, false));
    // The type comes from the caller, so one constructor serves both types. The items go straight
    // into the fresh record, which is how a frozenset gets filled although it has no update
    // method.
    vx_obj_set_t *o = set_new(type, 0);
    if (n_args == 1) {
        set_update_int(o, args[0]);
    }
    return VX_OBJ_FROM_PTR(o);
}

// Copies the table in one block.
static vx_obj_set_t *set_copy_as(vx_obj_set_t *self, const vx_obj_type_t *type) {
    // Asks for the same alloc as the source, so each item keeps its slot and nothing is hashed
    // again. Only references are copied; both sets share the items.
    vx_obj_set_t *other = set_new(type, self->set.alloc);
    other->set.used = self->set.used;
    // An empty set may have a null table, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (self->set.alloc != 0) {
        memcpy(other->set.table, self->set.table, self->set.alloc * sizeof(vx_obj_t));
    }
    return other;
}

// A method can be called with self given explicitly, as in set.add(x, 1), so self is checked
// before its record is changed. This keeps a frozenset from being altered that way.
static void check_set(vx_obj_t o) {
    vx_arg_validate_type(o, &vx_type_set, VX_QSTR_self);
}

// ---- Methods ------------------------------------------------------------------------------

static vx_obj_t set_add(vx_obj_t self_in, vx_obj_t item) {
    check_set(self_in);
    vx_obj_set_store(self_in, item);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);

static vx_obj_t set_clear(vx_obj_t self_in) {
    check_set(self_in);
    vx_set_clear(&VX_OBJ_TO_PTR<vx_obj_set_t>(self_in)->set);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, set_clear);

static vx_obj_t set_copy(vx_obj_t self_in) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    return VX_OBJ_FROM_PTR(set_copy_as(self, self->base.type));
}
static VX_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, set_copy);

static vx_obj_t set_discard(vx_obj_t self_in, vx_obj_t item) {
    check_set(self_in);
    // The result is ignored, so a missing item is no error here, unlike in set_remove.
    vx_set_lookup(&VX_OBJ_TO_PTR<vx_obj_set_t>(self_in)->set, item, VX_MAP_LOOKUP_REMOVE_IF_FOUND);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);

// Removes from self (or from a copy of it) every item of every other
// argument; in place, an argument that is self itself clears it.
static vx_obj_t set_diff_int(size_t n_args, const vx_obj_t *args, bool update) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(args[0]);
    // With self {1, 2, 3} and the others [1] and [3, 4], out goes to {2, 3} and then to {2}.
    vx_obj_set_t *out = update ? self : set_copy_as(self, self->base.type);
    for (size_t i = 1; i < n_args; i++) {
        vx_obj_t other = args[i];
        // Subtracting self leaves nothing, and in place the loop below would remove items from the
        // table it is walking. Later arguments are still iterated.
        if (set_of(other) == self) {
            vx_set_clear(&out->set);
            continue;
        }
        vx_obj_t iter = vx_getiter(other, nullptr);
        vx_obj_t next;
        while ((next = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
            vx_set_lookup(&out->set, next, VX_MAP_LOOKUP_REMOVE_IF_FOUND);
        }
    }
    return update ? vx_const_none : VX_OBJ_FROM_PTR(out);
}

static vx_obj_t set_difference(size_t n_args, const vx_obj_t *args) {
    return set_diff_int(n_args, args, false);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR(set_difference_obj, 1, set_difference);

static vx_obj_t set_difference_update(size_t n_args, const vx_obj_t *args) {
    check_set(args[0]);
    return set_diff_int(n_args, args, true);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR(set_difference_update_obj, 1, set_difference_update);

// Items of other (any iterable) that are in self; in place, self takes over
// the new set's table.
static vx_obj_t set_intersect_int(vx_obj_t self_in, vx_obj_t other, bool update) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    // A set intersected with itself is unchanged: in place there is nothing to do, otherwise a
    // copy is due because the caller expects a new object.
    if (set_of(other) == self) {
        return update ? vx_const_none : VX_OBJ_FROM_PTR(set_copy_as(self, self->base.type));
    }
    // Collects into a separate set, so self stays whole while it is tested and keeps its items if
    // iterating other raises. self {1, 2, 3} with [3, 3, 5] gives {3}.
    vx_obj_set_t *out = set_new(self->base.type, 0);
    vx_obj_t iter = vx_getiter(other, nullptr);
    vx_obj_t next;
    while ((next = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        if (vx_set_lookup(&self->set, next, VX_MAP_LOOKUP) != VX_OBJ_NULL) {
            // The item added is the one from other, not the equal one stored in self.
            vx_set_lookup(&out->set, next, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    if (!update) {
        return VX_OBJ_FROM_PTR(out);
    }
    // Frees the old table before its pointer is overwritten. self then takes the table of out, and
    // out is emptied so that the table has a single owner.
    m_del(vx_obj_t, self->set.table, self->set.alloc);
    self->set = out->set;
    out->set.table = nullptr;
    out->set.alloc = out->set.used = 0;
    return vx_const_none;
}

static vx_obj_t set_intersection(vx_obj_t self_in, vx_obj_t other) {
    return set_intersect_int(self_in, other, false);
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_intersection_obj, set_intersection);

static vx_obj_t set_intersection_update(vx_obj_t self_in, vx_obj_t other) {
    check_set(self_in);
    return set_intersect_int(self_in, other, true);
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_intersection_update_obj, set_intersection_update);

// Stops at the first common item, so an iterator passed as other may be left partly consumed. An
// empty other gives true.
static vx_obj_t set_isdisjoint(vx_obj_t self_in, vx_obj_t other) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    vx_obj_t iter = vx_getiter(other, nullptr);
    vx_obj_t next;
    while ((next = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        if (vx_set_lookup(&self->set, next, VX_MAP_LOOKUP) != VX_OBJ_NULL) {
            return vx_const_false;
        }
    }
    return vx_const_true;
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, set_isdisjoint);

// Whether every item of a is in b (and, if proper, the sizes differ).
static bool set_issubset_internal(vx_obj_t a_in, vx_obj_t b_in, bool proper) {
    bool a_temp, b_temp;
    // Either side may be any iterable: set_issubset passes one as b, set_issuperset as a.
    vx_obj_set_t *a = as_set(a_in, &a_temp);
    vx_obj_set_t *b = as_set(b_in, &b_temp);
    bool out = true;
    // A subset of equal size is the same set, so equal sizes rule out a proper subset. {1, 2} <
    // {1, 2} ends here, while {1} < {1, 2} goes on to look up 1.
    if (proper && a->set.used == b->set.used) {
        out = false;
    } else {
        for (size_t i = 0; i < a->set.alloc; i++) {
            if (vx_set_slot_is_filled(&a->set, i) &&
                vx_set_lookup(&b->set, a->set.table[i], VX_MAP_LOOKUP) == VX_OBJ_NULL) {
                out = false;
                break;
            }
        }
    }
    // The loop breaks rather than returns, so temporary sets are cleared on a false result too.
    if (a_temp) {
        vx_set_clear(&a->set);
    }
    if (b_temp) {
        vx_set_clear(&b->set);
    }
    return out;
}

static vx_obj_t set_issubset(vx_obj_t self_in, vx_obj_t other) {
    return vx_obj_new_bool(set_issubset_internal(self_in, other, false));
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, set_issubset);

static vx_obj_t set_issuperset(vx_obj_t self_in, vx_obj_t other) {
    // Swaps the operands: self is a superset of other exactly when other is a subset of self.
    return vx_obj_new_bool(set_issubset_internal(other, self_in, false));
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, set_issuperset);

static vx_obj_t set_pop(vx_obj_t self_in) {
    check_set(self_in);
    // Takes an item by its place in the table, so callers cannot count on which one comes out.
    // Null means the set was empty.
    vx_obj_t obj = vx_set_remove_first(&VX_OBJ_TO_PTR<vx_obj_set_t>(self_in)->set);
    if (obj == VX_OBJ_NULL) {
        vx_raise_msg_varg(&vx_type_KeyError, VX_ERROR_TEXT("pop from empty %q"), VX_QSTR_set);
    }
    return obj;
}
static VX_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, set_pop);

static vx_obj_t set_remove(vx_obj_t self_in, vx_obj_t item) {
    check_set(self_in);
    // The lookup returns null when nothing was removed. The KeyError then carries the missing item
    // itself.
    if (vx_set_lookup(&VX_OBJ_TO_PTR<vx_obj_set_t>(self_in)->set, item, VX_MAP_LOOKUP_REMOVE_IF_FOUND) ==
        VX_OBJ_NULL) {
        vx_raise_type_arg(&vx_type_KeyError, item);
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);

// Toggles every item of other in self: each one present is removed, each one
// absent added (other is first made a set, so repeats count once).
static void set_symmetric_difference_int(vx_obj_set_t *self, vx_obj_t other_in) {
    bool temp;
    vx_obj_set_t *other = as_set(other_in, &temp);
    // Each item cancels itself, and toggling would change the table the loop is walking. temp is
    // false here, so the early return leaves nothing to clear.
    if (other == self) {
        vx_set_clear(&self->set);
        return;
    }
    for (size_t i = 0; i < other->set.alloc; i++) {
        if (vx_set_slot_is_filled(&other->set, i)) {
            // One lookup both tests and changes: {1, 2} with [2, 3, 3] loses 2 and gains 3, giving
            // {1, 3}. If the second 3 reached this line it would remove the first.
            vx_set_lookup(&self->set, other->set.table[i], VX_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
        }
    }
    if (temp) {
        vx_set_clear(&other->set);
    }
}

static vx_obj_t set_symmetric_difference_update(vx_obj_t self_in, vx_obj_t other) {
    check_set(self_in);
    set_symmetric_difference_int(VX_OBJ_TO_PTR<vx_obj_set_t>(self_in), other);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, set_symmetric_difference_update);

static vx_obj_t set_symmetric_difference(vx_obj_t self_in, vx_obj_t other) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    // out is a fresh record, so the helper's test for the same set does not match even for s ^ s;
    // there each item is found and removed, which leaves an empty result.
    vx_obj_set_t *out = set_copy_as(self, self->base.type);
    set_symmetric_difference_int(out, other);
    return VX_OBJ_FROM_PTR(out);
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, set_symmetric_difference);

static vx_obj_t set_union(vx_obj_t self_in, vx_obj_t other) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    // Starts from the items of self, so where other has an equal item the object from self stays.
    vx_obj_set_t *out = set_copy_as(self, self->base.type);
    set_update_int(out, other);
    return VX_OBJ_FROM_PTR(out);
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_union_obj, set_union);

static vx_obj_t set_update(size_t n_args, const vx_obj_t *args) {
    check_set(args[0]);
    // Arguments are added in turn, so if a later one raises, the items of earlier ones stay in the
    // set.
    for (size_t i = 1; i < n_args; i++) {
        set_update_int(VX_OBJ_TO_PTR<vx_obj_set_t>(args[0]), args[i]);
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, set_update);

static vx_obj_t set_contains(vx_obj_t self_in, vx_obj_t item) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    return vx_obj_new_bool(vx_set_lookup(&self->set, item, VX_MAP_LOOKUP) != VX_OBJ_NULL);
}
static VX_DEFINE_CONST_FUN_OBJ_2(set_contains_obj, set_contains);

// ---- Operators ------------------------------------------------------------------------------

static vx_obj_t set_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(self->set.used != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(self->set.used);
        case VX_UNARY_OP_HASH:
            // Only a frozenset is hashable. A set can change after being used as a key, so null
            // reports the operation as unsupported.
            if (self->base.type == &vx_type_frozenset) {
                // Starts from the address of the type and adds the hash of each item. A sum does
                // not depend on order, so equal frozensets whose tables are laid out differently
                // still hash alike; unsigned arithmetic lets it wrap.
                vx_uint_t hash = (vx_uint_t)&vx_type_frozenset;
                for (size_t i = 0; i < self->set.alloc; i++) {
                    if (vx_set_slot_is_filled(&self->set, i)) {
                        hash += (vx_uint_t)VX_OBJ_SMALL_INT_VALUE(vx_unary_op(VX_UNARY_OP_HASH, self->set.table[i]));
                    }
                }
                return VX_OBJ_NEW_SMALL_INT((vx_int_t)hash);
            }
            return VX_OBJ_NULL;
        default:
            return VX_OBJ_NULL;
    }
}

static vx_obj_t set_binary_op(vx_binary_op_t op, vx_obj_t lhs, vx_obj_t rhs) {
    // Comes first because rhs is then an item of any type, which the test for a set below would
    // turn away.
    if (op == VX_BINARY_OP_CONTAINS) {
        return set_contains(lhs, rhs);
    }
    vx_obj_set_t *other = set_of(rhs);
    if (other == nullptr) {
        // Operators need a set on the right, unlike the methods: s | [1] is unsupported while
        // s.union([1]) works. Equality with anything else is simply false.
        return op == VX_BINARY_OP_EQUAL ? vx_const_false : VX_OBJ_NULL;
    }
    rhs = VX_OBJ_FROM_PTR(other);
    // In-place operators change an exact set; a frozenset gets a new object.
    bool update = vx_obj_is_type(lhs, &vx_type_set);
    vx_obj_t args[2] = {lhs, rhs};
    switch (op) {
        case VX_BINARY_OP_OR:
            return set_union(lhs, rhs);
        case VX_BINARY_OP_XOR:
            return set_symmetric_difference(lhs, rhs);
        case VX_BINARY_OP_AND:
            return set_intersect_int(lhs, rhs, false);
        case VX_BINARY_OP_SUBTRACT:
            return set_diff_int(2, args, false);
        case VX_BINARY_OP_INPLACE_OR:
            if (!update) {
                return set_union(lhs, rhs);
            }
            set_update_int(VX_OBJ_TO_PTR<vx_obj_set_t>(lhs), rhs);
            // The update helpers return None or nothing, so the in-place cases return lhs
            // themselves to keep the name bound to the same object.
            return lhs;
        case VX_BINARY_OP_INPLACE_XOR:
            if (!update) {
                return set_symmetric_difference(lhs, rhs);
            }
            set_symmetric_difference_int(VX_OBJ_TO_PTR<vx_obj_set_t>(lhs), rhs);
            return lhs;
        case VX_BINARY_OP_INPLACE_AND:
            if (!update) {
                return set_intersect_int(lhs, rhs, false);
            }
            set_intersect_int(lhs, rhs, true);
            return lhs;
        case VX_BINARY_OP_INPLACE_SUBTRACT:
            if (!update) {
                return set_diff_int(2, args, false);
            }
            set_diff_int(2, args, true);
            return lhs;
        // Ordering means inclusion, not size: {1} < {2, 3} is false because 1 is missing on the
        // right. The greater-than cases swap the operands.
        case VX_BINARY_OP_LESS:
            return vx_obj_new_bool(set_issubset_internal(lhs, rhs, true));
        case VX_BINARY_OP_MORE:
            return vx_obj_new_bool(set_issubset_internal(rhs, lhs, true));
        case VX_BINARY_OP_LESS_EQUAL:
            return vx_obj_new_bool(set_issubset_internal(lhs, rhs, false));
        case VX_BINARY_OP_MORE_EQUAL:
            return vx_obj_new_bool(set_issubset_internal(rhs, lhs, false));
        case VX_BINARY_OP_EQUAL: {
            vx_obj_set_t *self = VX_OBJ_TO_PTR<vx_obj_set_t>(lhs);
            // Equal sizes plus inclusion one way imply equality, so no reverse test is needed.
            // Types are not compared: a set equals a frozenset with the same items.
            return vx_obj_new_bool(self->set.used == other->set.used && set_issubset_internal(lhs, rhs, false));
        }
        default:
            return VX_OBJ_NULL;
    }
}

// ---- Iteration --------------------------------------------------------------------------------

// Walks the table's slots; fits an iterator buffer.
struct vx_obj_set_it_t {
    vx_obj_base_t base;
    // Refers to the set rather than to its table, so each call reads the table and alloc as they
    // are at that moment.
    vx_obj_set_t *set;
    size_t cur;
};

static vx_obj_t set_it_iternext(vx_obj_t self_in) {
    vx_obj_set_it_t *self = VX_OBJ_TO_PTR<vx_obj_set_it_t>(self_in);
    vx_set_t *set = &self->set->set;
    for (size_t i = self->cur; i < set->alloc; i++) {
        if (vx_set_slot_is_filled(set, i)) {
            // Saves the slot after the one returned: with slots 0 and 3 filled, cur goes from 0 to
            // 1, then 4, then alloc.
            self->cur = i + 1;
            return set->table[i];
        }
    }
    self->cur = set->alloc;
    return VX_OBJ_STOP_ITERATION;
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_set_it, VX_QSTR_iterator, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_iter(set_it_iternext));

// Places the iterator in the caller's buffer, which must outlive it.
static vx_obj_t set_getiter(vx_obj_t set_in, vx_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(vx_obj_set_it_t) <= sizeof(vx_obj_iter_buf_t));
    vx_obj_set_it_t *o = reinterpret_cast<vx_obj_set_it_t *>(iter_buf);
    o->base.type = &vx_type_set_it;
    o->set = VX_OBJ_TO_PTR<vx_obj_set_t>(set_in);
    o->cur = 0;
    return VX_OBJ_FROM_PTR(o);
}

// One table for both types: frozenset exposes the read-only tail.
static const vx_rom_map_elem_t set_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_add), VX_ROM_PTR(&set_add_obj)},
    {VX_ROM_QSTR(VX_QSTR_clear), VX_ROM_PTR(&set_clear_obj)},
    {VX_ROM_QSTR(VX_QSTR_discard), VX_ROM_PTR(&set_discard_obj)},
    {VX_ROM_QSTR(VX_QSTR_difference_update), VX_ROM_PTR(&set_difference_update_obj)},
    {VX_ROM_QSTR(VX_QSTR_intersection_update), VX_ROM_PTR(&set_intersection_update_obj)},
    {VX_ROM_QSTR(VX_QSTR_pop), VX_ROM_PTR(&set_pop_obj)},
    {VX_ROM_QSTR(VX_QSTR_remove), VX_ROM_PTR(&set_remove_obj)},
    {VX_ROM_QSTR(VX_QSTR_symmetric_difference_update), VX_ROM_PTR(&set_symmetric_difference_update_obj)},
    {VX_ROM_QSTR(VX_QSTR_update), VX_ROM_PTR(&set_update_obj)},
    // Shared with frozenset from here on.
    {VX_ROM_QSTR(VX_QSTR_copy), VX_ROM_PTR(&set_copy_obj)},
    {VX_ROM_QSTR(VX_QSTR_difference), VX_ROM_PTR(&set_difference_obj)},
    {VX_ROM_QSTR(VX_QSTR_intersection), VX_ROM_PTR(&set_intersection_obj)},
    {VX_ROM_QSTR(VX_QSTR_isdisjoint), VX_ROM_PTR(&set_isdisjoint_obj)},
    {VX_ROM_QSTR(VX_QSTR_issubset), VX_ROM_PTR(&set_issubset_obj)},
    {VX_ROM_QSTR(VX_QSTR_issuperset), VX_ROM_PTR(&set_issuperset_obj)},
    {VX_ROM_QSTR(VX_QSTR_symmetric_difference), VX_ROM_PTR(&set_symmetric_difference_obj)},
    {VX_ROM_QSTR(VX_QSTR_union), VX_ROM_PTR(&set_union_obj)},
    {VX_ROM_QSTR(VX_QSTR___contains__), VX_ROM_PTR(&set_contains_obj)},
};
// Number of entries before the shared part, add through update. A new method that changes the set
// belongs in that first part, and this count must rise with it, or frozenset would expose the last
// of them.
static constexpr size_t SET_ONLY_METHODS = 9;
static constexpr size_t SET_METHODS = VX_ARRAY_SIZE(set_locals_dict_table);
// const_cast only fits the table to the non-const pointer type of the map; the table is constant
// and must not be written through it.
static const vx_obj_dict_t set_locals_dict = {{&vx_type_dict},
    {1, 1, 1, SET_METHODS, SET_METHODS, const_cast<vx_map_elem_t *>(reinterpret_cast<const vx_map_elem_t *>(
        set_locals_dict_table))}};
// Starts 9 entries into the same table and so holds 18 - 9 = 9 methods, copy through __contains__.
static const vx_obj_dict_t frozenset_locals_dict = {{&vx_type_dict},
    {1, 1, 1, SET_METHODS - SET_ONLY_METHODS, SET_METHODS - SET_ONLY_METHODS,
        const_cast<vx_map_elem_t *>(reinterpret_cast<const vx_map_elem_t *>(set_locals_dict_table + SET_ONLY_METHODS))}};

VX_DEFINE_CONST_OBJ_TYPE(vx_type_set, VX_QSTR_set, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_make_new(set_make_new),
    vx_slot_print(set_print),
    vx_slot_unary_op(set_unary_op),
    vx_slot_binary_op(set_binary_op),
    vx_slot_iter(set_getiter),
    vx_slot_locals_dict(&set_locals_dict));

// Shares its handlers with set; where behaviour differs, the functions tell the two apart by their
// type pointer. Only the name and the method table are different here.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_frozenset, VX_QSTR_frozenset, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_make_new(set_make_new),
    vx_slot_print(set_print),
    vx_slot_unary_op(set_unary_op),
    vx_slot_binary_op(set_binary_op),
    vx_slot_iter(set_getiter),
    vx_slot_locals_dict(&frozenset_locals_dict));
