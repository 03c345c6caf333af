// Dictionaries and ordered dictionaries over maps, and the three views.
//
// A plain dict iterates and prints in the order of its hash table's slots;
// an OrderedDict keeps insertion order (its map is the linear, ordered form).
// Read-only dictionaries (fixed maps) refuse every change with a TypeError.
#include <cstring>

#include "py/objdict.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// Gives hash maps the behaviour of Python dictionaries, plain and ordered, with one set of
// functions serving both types; the map's is_ordered flag and the object's type pointer make the
// difference. Reads and writes go through vx_map_lookup, whose mode argument decides whether a key
// is found, added or removed, and walks over the entries mostly share the slot cursor of
// vx_dict_iter_next. Code that changes a map in place first calls check_mutable. Views hold the
// dictionary itself and read it live. This first function sets up a plain dictionary in storage
// the caller provides.
void vx_obj_dict_init(vx_obj_dict_t *dict, size_t n_args) {
    dict->base.type = &vx_type_dict;
    vx_map_init(&dict->map, n_args);
}

// Heap counterpart of vx_obj_dict_init; n_args is the capacity to prepare, and the dictionary
// starts with no entries.
vx_obj_t vx_obj_new_dict(size_t n_args) {
    vx_obj_dict_t *o = vx_obj_malloc(vx_obj_dict_t, &vx_type_dict);
    vx_map_init(&o->map, n_args);
    return VX_OBJ_FROM_PTR(o);
}

VX_NORETURN static void raise_fixed() {
    vx_raise_TypeError(nullptr);
}

// Must run before a lookup that can add or remove, and before the table is edited directly. Plain
// reads skip it, so they work on read-only dictionaries.
static inline void check_mutable(vx_obj_dict_t *self) {
    if (self->map.is_fixed) {
        raise_fixed();
    }
}

// Start with *cur at 0 and pass the same cursor back until null is returned. The returned entry
// points into the live table, so copy the key and value out before doing anything that may change
// the map.
vx_map_elem_t *vx_dict_iter_next(vx_obj_dict_t *dict, size_t *cur) {
    vx_map_t *map = &dict->map;
    // An ordered map packs its entries into the first used slots, while a hash table can have them
    // anywhere up to alloc.
    size_t top = map->is_ordered ? map->used : map->alloc;
    for (size_t i = *cur; i < top; i++) {
        vx_obj_t key = map->table[i].key;
        // Both markers stand for a slot with no entry, so neither may be handed out as a key.
        if (key != VX_OBJ_NULL && key != VX_OBJ_SENTINEL) {
            *cur = i + 1;
            return &map->table[i];
        }
    }
    *cur = top;
    return nullptr;
}

// Adds the key or overwrites its present value, and returns the dictionary itself, not the value.
vx_obj_t vx_obj_dict_store(vx_obj_t self_in, vx_obj_t key, vx_obj_t value) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    check_mutable(self);
    vx_map_lookup(&self->map, key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

// Unlike the get method, a missing key raises KeyError carrying that key.
vx_obj_t vx_obj_dict_get(vx_obj_t self_in, vx_obj_t key) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    vx_map_elem_t *elem = vx_map_lookup(&self->map, key, VX_MAP_LOOKUP);
    if (elem == nullptr) {
        vx_raise_type_arg(&vx_type_KeyError, key);
    }
    return elem->value;
}

// The lookup both finds and removes the entry; null means that the key was absent and nothing was
// removed.
vx_obj_t vx_obj_dict_delete(vx_obj_t self_in, vx_obj_t key) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    check_mutable(self);
    if (vx_map_lookup(&self->map, key, VX_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        vx_raise_type_arg(&vx_type_KeyError, key);
    }
    return self_in;
}

size_t vx_obj_dict_len(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in)->map.used;
}

// The dict record behind a dict-like object or an instance of a class
// derived from one; null for anything else.
static vx_obj_dict_t *dict_of(vx_obj_t o) {
    if (vx_obj_is_dict_or_ordereddict(o)) {
        return VX_OBJ_TO_PTR<vx_obj_dict_t>(o);
    }
    // An instance of a derived class wraps a native dictionary record, which is what callers need
    // in order to reach the map. The two built-in types are tried in turn.
    vx_obj_t native = vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_dict));
    if (native == VX_OBJ_NULL) {
        native = vx_obj_cast_to_native_base(o, VX_OBJ_FROM_PTR(&vx_type_ordereddict));
    }
    return native == VX_OBJ_NULL ? nullptr : VX_OBJ_TO_PTR<vx_obj_dict_t>(native);
}

static void dict_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    bool json = kind == PRINT_JSON;
    // Types other than the plain dict wrap the braces in their name, as in OrderedDict({1: 2});
    // JSON output has no place for such a name.
    bool named = !json && self->base.type != &vx_type_dict;
    if (named) {
        vx_printf(print, "%q(", (qstr)self->base.type->name);
    }
    // Nested keys and values print in repr form even when the dictionary itself is printed as
    // plain text, so strings inside keep their quotes.
    kind = json ? PRINT_JSON : PRINT_REPR;
    vx_print_str(print, "{");
    size_t cur = 0;
    bool first = true;
    vx_map_elem_t *elem;
    while ((elem = vx_dict_iter_next(self, &cur)) != nullptr) {
        if (!first) {
            vx_print_str(print, ", ");
        }
        first = false;
        // Printing the key may run user code that changes the table.
        vx_obj_t key = elem->key;
        vx_obj_t value = elem->value;
        // JSON allows only strings as keys, so another key is printed as text between added
        // quotes: {1: 2} becomes {"1": 2}. A string key gets its quotes from the JSON print kind
        // instead.
        bool quote = json && !vx_obj_is_str(key);
        if (quote) {
            vx_print_str(print, "\"");
        }
        vx_obj_print_helper(print, key, quote ? PRINT_STR : kind);
        if (quote) {
            vx_print_str(print, "\"");
        }
        vx_print_str(print, ": ");
        vx_obj_print_helper(print, value, kind);
    }
    vx_print_str(print, "}");
    if (named) {
        vx_print_str(print, ")");
    }
}

static vx_obj_t dict_update_impl(vx_obj_t self_in, size_t n_args, const vx_obj_t *args, vx_map_t *kwargs);

// Builds an empty dictionary, then fills it through dict_update_impl, so the constructor accepts
// the same arguments as update.
vx_obj_t vx_obj_dict_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_t dict_out = vx_obj_new_dict(0);
    vx_obj_dict_t *dict = VX_OBJ_TO_PTR<vx_obj_dict_t>(dict_out);
    dict->base.type = type;
    if (type == &vx_type_ordereddict) {
        // Has to be set while the map is still empty, because it decides how entries are laid out
        // and found.
        dict->map.is_ordered = 1;
    }
    if (n_args > 0 || n_kw > 0) {
        vx_map_t kwargs;
        // The keyword arguments follow the positional ones as key and value pairs, so that part of
        // the array can be read in place as a map, with no copy.
        vx_map_init_fixed_table(&kwargs, n_kw, args + n_args);
        // Keywords are passed as 0 because they are taken from the map above; the check is there
        // to refuse a second positional argument.
        vx_arg_check_num_sig(n_args, 0, VX_OBJ_FUN_MAKE_SIG(0, 1, false));
        dict_update_impl(dict_out, n_args, args, &kwargs);
    }
    return dict_out;
}

static vx_obj_t dict_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(self->map.used != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(self->map.used);
        default:
            return VX_OBJ_NULL;
    }
}

// Two OrderedDicts compare entry by entry in order; otherwise the right side
// must be exactly a dict holding an equal value for every key of the left.
static bool dict_equal(vx_obj_dict_t *a, vx_obj_t rhs) {
    if (vx_obj_is_type(rhs, &vx_type_ordereddict) && a->base.type == &vx_type_ordereddict) {
        vx_obj_dict_t *b = VX_OBJ_TO_PTR<vx_obj_dict_t>(rhs);
        if (a->map.used != b->map.used) {
            return false;
        }
        // Both are ordered: slot i holds entry i. Re-read after user code.
        for (size_t i = 0; i < a->map.used && i < b->map.used; i++) {
            // The entries are copied out because comparing them may run user code that changes or
            // replaces a table.
            vx_map_elem_t ea = a->map.table[i];
            vx_map_elem_t eb = b->map.table[i];
            if (!vx_obj_equal(ea.key, eb.key) || !vx_obj_equal(ea.value, eb.value)) {
                return false;
            }
        }
        // The loop also ends when user code shrinks one of the dictionaries, so the counts are
        // compared again before the two are called equal.
        return a->map.used == b->map.used;
    }
    if (!vx_obj_is_type(rhs, &vx_type_dict)) {
        return false;
    }
    vx_obj_dict_t *b = VX_OBJ_TO_PTR<vx_obj_dict_t>(rhs);
    // With equal counts, finding each left key on the right is enough, and the right side needs no
    // walk of its own: {1: 2} against {1: 2, 3: 4} already fails here.
    if (a->map.used != b->map.used) {
        return false;
    }
    size_t cur = 0;
    vx_map_elem_t *elem;
    while ((elem = vx_dict_iter_next(a, &cur)) != nullptr) {
        vx_obj_t key = elem->key;
        vx_obj_t value = elem->value;
        vx_map_elem_t *other = vx_map_lookup(&b->map, key, VX_MAP_LOOKUP);
        // A missing key and a differing value both end the comparison; the null test must come
        // first, because the value is read through the pointer.
        if (other == nullptr || !vx_obj_equal(value, other->value)) {
            return false;
        }
    }
    return true;
}

static vx_obj_t dict_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_obj_dict_t *o = VX_OBJ_TO_PTR<vx_obj_dict_t>(lhs_in);
    switch (op) {
        case VX_BINARY_OP_CONTAINS:
            // Tests for the key alone; the stored value plays no part.
            return vx_obj_new_bool(vx_map_lookup(&o->map, rhs_in, VX_MAP_LOOKUP) != nullptr);
        case VX_BINARY_OP_EQUAL: {
            // Values may themselves be dictionaries, so equality can recurse; the check raises
            // before deep nesting exhausts the C stack.
            vx_cstack_check();
            vx_obj_dict_t *b = dict_of(rhs_in);
            // An instance of a derived class is replaced by its native record, because dict_equal
            // tests for exact types.
            if (b != nullptr && VX_OBJ_FROM_PTR(b) != rhs_in) {
                rhs_in = VX_OBJ_FROM_PTR(b);
            }
            return vx_obj_new_bool(dict_equal(o, rhs_in));
        }
        case VX_BINARY_OP_OR: {
            // The | operator takes dictionaries only, and null reports an unsupported operand. The
            // |= operator below goes straight to the update code and so also accepts an iterable
            // of pairs.
            if (dict_of(rhs_in) == nullptr) {
                return VX_OBJ_NULL;
            }
            // The left side is copied and then updated, so neither operand changes, the result has
            // the left side's type, and the right side wins on shared keys: {1: 2} | {1: 3} gives
            // {1: 3}.
            vx_obj_t copy = vx_obj_dict_copy(lhs_in);
            dict_update_impl(copy, 1, &rhs_in, nullptr);
            return copy;
        }
        case VX_BINARY_OP_INPLACE_OR:
            dict_update_impl(lhs_in, 1, &rhs_in, nullptr);
            return lhs_in;
        default:
            return VX_OBJ_NULL;
    }
}

// One entry point for three uses: a null value deletes, the sentinel loads, and anything else is
// stored.
static vx_obj_t dict_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    if (value == VX_OBJ_NULL) {
        vx_obj_dict_delete(self_in, index);
        return vx_const_none;
    }
    if (value == VX_OBJ_SENTINEL) {
        return vx_obj_dict_get(self_in, index);
    }
    vx_obj_dict_store(self_in, index, value);
    return vx_const_none;
}

// ---- Iteration and views -------------------------------------------------------------

enum dict_view_kind_t : uint8_t { DICT_VIEW_ITEMS, DICT_VIEW_KEYS, DICT_VIEW_VALUES };

// Keeps the object it was asked for, which may be an instance of a derived class, and resolves it
// with dict_of on each use. Nothing is copied, so later changes to the dictionary show through the
// view.
struct vx_obj_dict_view_t {
    vx_obj_base_t base;
    vx_obj_t dict;
    dict_view_kind_t kind;
};

// Fits an iterator buffer: the slot cursor moves over the table as it is
// now, so entries added or removed during a loop are seen or missed as their
// slots fall.
struct vx_obj_dict_view_it_t {
    vx_obj_base_t base;
    vx_obj_dict_t *dict;
    // The next slot to look at, not the number of entries already returned.
    size_t cur;
    dict_view_kind_t kind;
};
static_assert(sizeof(vx_obj_dict_view_it_t) <= sizeof(vx_obj_iter_buf_t));

static vx_obj_t dict_view_it_iternext(vx_obj_t self_in) {
    vx_obj_dict_view_it_t *self = VX_OBJ_TO_PTR<vx_obj_dict_view_it_t>(self_in);
    vx_map_elem_t *next = vx_dict_iter_next(self->dict, &self->cur);
    if (next == nullptr) {
        return VX_OBJ_STOP_ITERATION;
    }
    switch (self->kind) {
        case DICT_VIEW_ITEMS: {
            // A fresh tuple is made per step, so a pair kept by the caller does not change with
            // the dictionary.
            vx_obj_t items[2] = {next->key, next->value};
            return vx_obj_new_tuple(2, items);
        }
        case DICT_VIEW_KEYS:
            return next->key;
        default:
            return next->value;
    }
}

// With this flag the iter slot holds the step function itself, not a function that makes an
// iterator.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_dict_view_it, VX_QSTR_iterator, TYPE_FLAG_ITER_IS_ITERNEXT,
    vx_slot_iter(dict_view_it_iternext));

// dict must be a dictionary or an instance of a class derived from one, since dict_of gives null
// for anything else. The iterator lives in iter_buf, which the caller must keep for the whole
// loop.
static vx_obj_t dict_view_make_iter(vx_obj_t dict, dict_view_kind_t kind, vx_obj_iter_buf_t *iter_buf) {
    vx_obj_dict_view_it_t *o = reinterpret_cast<vx_obj_dict_view_it_t *>(iter_buf);
    o->base.type = &vx_type_dict_view_it;
    o->dict = dict_of(dict);
    o->cur = 0;
    o->kind = kind;
    return VX_OBJ_FROM_PTR(o);
}

// Looping over a dictionary directly gives its keys, just like looping over its keys view.
static vx_obj_t dict_getiter(vx_obj_t self_in, vx_obj_iter_buf_t *iter_buf) {
    return dict_view_make_iter(self_in, DICT_VIEW_KEYS, iter_buf);
}

static vx_obj_t dict_view_getiter(vx_obj_t self_in, vx_obj_iter_buf_t *iter_buf) {
    vx_obj_dict_view_t *self = VX_OBJ_TO_PTR<vx_obj_dict_view_t>(self_in);
    return dict_view_make_iter(self->dict, self->kind, iter_buf);
}

// Prints the type name around a list, as in dict_keys([1, 2]). The elements are in repr form
// whatever kind is asked for.
static void dict_view_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_dict_view_t *self = VX_OBJ_TO_PTR<vx_obj_dict_view_t>(self_in);
    vx_printf(print, "%q([", (qstr)self->base.type->name);
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iter = dict_view_getiter(self_in, &iter_buf);
    vx_obj_t next;
    bool first = true;
    while ((next = dict_view_it_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        if (!first) {
            vx_print_str(print, ", ");
        }
        first = false;
        vx_obj_print_helper(print, next, PRINT_REPR);
    }
    vx_print_str(print, "])");
}

static vx_obj_t dict_view_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_dict_view_t *self = VX_OBJ_TO_PTR<vx_obj_dict_view_t>(self_in);
    // Read from the dictionary on each call, so the length follows changes made after the view was
    // created.
    size_t len = dict_of(self->dict)->map.used;
    switch (op) {
        case VX_UNARY_OP_BOOL:
            return vx_obj_new_bool(len != 0);
        case VX_UNARY_OP_LEN:
            return VX_OBJ_NEW_SMALL_INT(len);
        default:
            return VX_OBJ_NULL;
    }
}

static vx_obj_t dict_view_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_obj_dict_view_t *o = VX_OBJ_TO_PTR<vx_obj_dict_view_t>(lhs_in);
    // Membership is implemented for the keys view alone, where it is a single map lookup. Null
    // tells the caller that this type has no implementation of its own for the rest.
    if (op != VX_BINARY_OP_CONTAINS || o->kind != DICT_VIEW_KEYS) {
        return VX_OBJ_NULL;
    }
    return dict_binary_op(op, VX_OBJ_FROM_PTR(dict_of(o->dict)), rhs_in);
}

// The three types differ in symbol and printed name only; the kind stored in the view selects what
// iteration yields.
#define DICT_VIEW_TYPE(sym, name)                                        \
    VX_DEFINE_CONST_OBJ_TYPE(sym, name, 0,                               \
        vx_slot_print(dict_view_print),                                  \
        vx_slot_unary_op(dict_view_unary_op),                            \
        vx_slot_binary_op(dict_view_binary_op),                          \
        vx_slot_iter(dict_view_getiter))
DICT_VIEW_TYPE(vx_type_dict_items, VX_QSTR_dict_items);
DICT_VIEW_TYPE(vx_type_dict_keys, VX_QSTR_dict_keys);
DICT_VIEW_TYPE(vx_type_dict_values, VX_QSTR_dict_values);

static vx_obj_t dict_view(vx_obj_t self_in, dict_view_kind_t kind) {
    // Indexed by the kind, so the order must match dict_view_kind_t: items, keys, values.
    static const vx_obj_type_t *const types[] = {&vx_type_dict_items, &vx_type_dict_keys, &vx_type_dict_values};
    vx_obj_dict_view_t *o = vx_obj_malloc(vx_obj_dict_view_t, types[kind]);
    o->dict = self_in;
    o->kind = kind;
    return VX_OBJ_FROM_PTR(o);
}

// ---- Methods ------------------------------------------------------------------------------

static vx_obj_t dict_clear(vx_obj_t self_in) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    check_mutable(self);
    vx_map_clear(&self->map);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);

// A dictionary of the same type with an identical table: same capacity, same
// slot positions, same ordered flag.
vx_obj_t vx_obj_dict_copy(vx_obj_t self_in) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    vx_obj_t other_out = vx_obj_new_dict(self->map.alloc);
    vx_obj_dict_t *other = VX_OBJ_TO_PTR<vx_obj_dict_t>(other_out);
    other->base.type = self->base.type;
    other->map.used = self->map.used;
    other->map.all_keys_are_qstrs = self->map.all_keys_are_qstrs;
    // A copy can be changed even when its source is read-only.
    other->map.is_fixed = 0;
    other->map.is_ordered = self->map.is_ordered;
    // An empty map may have no table, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (self->map.alloc != 0) {
        // Slots are copied raw, without rehashing. That holds because the new table was requested
        // with the same capacity, on which hash positions depend; markers for removed entries come
        // along too.
        memcpy(other->map.table, self->map.table, self->map.alloc * sizeof(vx_map_elem_t));
    }
    return other_out;
}
static VX_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, vx_obj_dict_copy);

// fromkeys(iterable[, value]) as a class method: args[0] is the class.
static vx_obj_t dict_fromkeys(size_t n_args, const vx_obj_t *args) {
    vx_obj_t iter = vx_getiter(args[1], nullptr);
    vx_obj_t value = n_args > 2 ? args[2] : vx_const_none;
    const vx_obj_type_t *type = VX_OBJ_TO_PTR<vx_obj_type_t>(args[0]);
    vx_obj_t self_out = vx_obj_dict_make_new(type, 0, 0, nullptr);
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_out);
    // The length is used just to size the table up front. Without one the table grows as keys
    // arrive, and repeated keys leave some of the reserved room unused.
    vx_obj_t len = vx_obj_len_maybe(args[1]);
    if (len != VX_OBJ_NULL && !self->map.is_ordered) {
        vx_map_deinit(&self->map);
        vx_map_init(&self->map, VX_OBJ_SMALL_INT_VALUE(len));
    } else if (len != VX_OBJ_NULL) {
        // The ordered case gives the map a zeroed table directly and does not initialise it again,
        // so the ordered flag set by the constructor stays in force.
        self->map.table = m_new0(vx_map_elem_t, VX_OBJ_SMALL_INT_VALUE(len));
        self->map.alloc = VX_OBJ_SMALL_INT_VALUE(len);
    }
    vx_obj_t next;
    while ((next = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
        // The same value object is stored under every key, so changing a mutable value through one
        // key shows under the others. A repeated key keeps a single entry.
        vx_map_lookup(&self->map, next, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    }
    return self_out;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, dict_fromkeys);
static const vx_obj_static_class_method_t dict_fromkeys_obj = {{&vx_type_classmethod},
    VX_OBJ_FROM_PTR(&dict_fromkeys_fun_obj)};

// get, pop and setdefault share one lookup.
static vx_obj_t dict_get_helper(size_t n_args, const vx_obj_t *args, vx_map_lookup_kind_t lookup_kind) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(args[0]);
    // Decided by the kind alone, so pop and setdefault refuse a read-only dictionary even when
    // they would change nothing.
    if (lookup_kind != VX_MAP_LOOKUP) {
        check_mutable(self);
    }
    vx_map_elem_t *elem = vx_map_lookup(&self->map, args[1], lookup_kind);
    vx_obj_t value;
    // A miss shows up in two ways: null from a plain or removing lookup, or, for setdefault, a
    // newly added slot whose value is still null.
    if (elem == nullptr || elem->value == VX_OBJ_NULL) {
        if (n_args == 2) {
            // pop without a default is the one case that raises on a miss; get and setdefault fall
            // back to None.
            if (lookup_kind == VX_MAP_LOOKUP_REMOVE_IF_FOUND) {
                vx_raise_type_arg(&vx_type_KeyError, args[1]);
            }
            value = vx_const_none;
        } else {
            value = args[2];
        }
        if (lookup_kind == VX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            // Fills the slot that the lookup has just added; leaving it null would put an entry
            // with no value in the table.
            elem->value = value;
        }
    } else {
        value = elem->value;
        if (lookup_kind == VX_MAP_LOOKUP_REMOVE_IF_FOUND) {
            // A removed entry's value can still be read through the returned slot. It is cleared
            // once taken, so the table does not keep the object referenced.
            elem->value = VX_OBJ_NULL;
        }
    }
    return value;
}

static vx_obj_t dict_get(size_t n_args, const vx_obj_t *args) {
    return dict_get_helper(n_args, args, VX_MAP_LOOKUP);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get);

static vx_obj_t dict_pop(size_t n_args, const vx_obj_t *args) {
    return dict_get_helper(n_args, args, VX_MAP_LOOKUP_REMOVE_IF_FOUND);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);

static vx_obj_t dict_setdefault(size_t n_args, const vx_obj_t *args) {
    return dict_get_helper(n_args, args, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);

// popitem(): the last entry of an ordered dictionary, the first slot of a
// plain one.
static vx_obj_t dict_popitem(vx_obj_t self_in) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    check_mutable(self);
    if (self->map.used == 0) {
        vx_raise_msg_varg(&vx_type_KeyError, VX_ERROR_TEXT("pop from empty %q"), VX_QSTR_dict);
    }
    vx_map_elem_t *elem;
    if (self->map.is_ordered) {
        // Ordered entries are packed, so the newest one sits at used - 1; the empty case has been
        // ruled out above.
        elem = &self->map.table[self->map.used - 1];
    } else {
        size_t cur = 0;
        elem = vx_dict_iter_next(self, &cur);
    }
    // The pair is copied before the removal, which may overwrite or shift the slot that elem
    // points to.
    vx_obj_t items[2] = {elem->key, elem->value};
    vx_map_lookup(&self->map, elem->key, VX_MAP_LOOKUP_REMOVE_IF_FOUND);
    return vx_obj_new_tuple(2, items);
}
static VX_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, dict_popitem);

// update([other], **kw): a dictionary argument is copied entry by entry,
// anything else iterated as (key, value) pairs; keywords come last.
static vx_obj_t dict_update_impl(vx_obj_t self_in, size_t n_args, const vx_obj_t *args, vx_map_t *kwargs) {
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(self_in);
    check_mutable(self);
    if (n_args == 1) {
        vx_obj_t other = args[0];
        vx_obj_dict_t *other_dict = dict_of(other);
        if (other_dict != nullptr) {
            // Updating a dictionary from itself would change nothing, and skipping it avoids
            // adding to a table while walking it.
            if (other_dict != self) {
                size_t cur = 0;
                vx_map_elem_t *elem;
                while ((elem = vx_dict_iter_next(other_dict, &cur)) != nullptr) {
                    // Hashing or comparing the key in the lookup may run user code, so the pair is
                    // copied out before elem could go stale.
                    vx_obj_t key = elem->key;
                    vx_obj_t value = elem->value;
                    vx_map_lookup(&self->map, key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
                }
            }
        } else {
            vx_obj_t iter = vx_getiter(other, nullptr);
            vx_obj_t next;
            while ((next = vx_iternext(iter)) != VX_OBJ_STOP_ITERATION) {
                vx_obj_iter_buf_t inner_buf;
                vx_obj_t inner = vx_getiter(next, &inner_buf);
                vx_obj_t key = vx_iternext(inner);
                // If the pair gave no key, its iterator is not asked again; the stop marker is
                // carried over to fail the test below.
                vx_obj_t value = key == VX_OBJ_STOP_ITERATION ? VX_OBJ_STOP_ITERATION : vx_iternext(inner);
                // Exactly two elements are accepted: (1,) fails because the value is missing, and
                // (1, 2, 3) because a third step still yields something.
                if (value == VX_OBJ_STOP_ITERATION || vx_iternext(inner) != VX_OBJ_STOP_ITERATION) {
                    vx_raise_ValueError(VX_ERROR_TEXT("dict update sequence has wrong length"));
                }
                vx_map_lookup(&self->map, key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
            }
        }
    }
    if (kwargs != nullptr) {
        for (size_t i = 0; i < kwargs->alloc; i++) {
            // An ordered map is filled up to used, while a hash table has to be tested slot by
            // slot.
            if (kwargs->is_ordered ? i < kwargs->used : vx_map_slot_is_filled(kwargs, i)) {
                vx_map_lookup(&self->map, kwargs->table[i].key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
                    kwargs->table[i].value;
            }
        }
    }
    return vx_const_none;
}

static vx_obj_t dict_update(size_t n_args, const vx_obj_t *args, vx_map_t *kwargs) {
    // args[0] is the dictionary itself, so it is left out of the count: at most one further
    // positional argument is allowed.
    vx_arg_check_num_sig(n_args - 1, 0, VX_OBJ_FUN_MAKE_SIG(0, 1, false));
    return dict_update_impl(args[0], n_args - 1, args + 1, kwargs);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, dict_update);

// move_to_end(key, last=True), for ordered dictionaries only: the entry moves
// to the end (or the front) and the others keep their order.
static vx_obj_t dict_move_to_end(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_key, ARG_last };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_key, VX_ARG_REQUIRED | VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_last, VX_ARG_BOOL, {.u_bool = true}},
    };
    // The moves below rely on the packed, ordered table; shifting the slots of a hash table would
    // break its lookups.
    vx_arg_validate_type(pos_args[0], &vx_type_ordereddict, VX_QSTR_self);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_dict_t *self = VX_OBJ_TO_PTR<vx_obj_dict_t>(pos_args[0]);
    // Needed here because the lookup that follows only reads, while the table is then edited
    // directly.
    check_mutable(self);
    vx_map_elem_t *elem = vx_map_lookup(&self->map, args[ARG_key].u_obj, VX_MAP_LOOKUP);
    if (elem == nullptr) {
        vx_raise_type_arg(&vx_type_KeyError, args[ARG_key].u_obj);
    }
    // Saved by value, because the memmove overwrites the slot it came from.
    vx_map_elem_t moved = *elem;
    vx_map_elem_t *table = self->map.table;
    size_t pos = elem - table;
    if (args[ARG_last].u_bool) {
        // The entries behind the moved one shift down by one: with used 4 and pos 1, two entries
        // move and slot 3 receives the saved one. If the entry is already last, the count is zero.
        memmove(table + pos, table + pos + 1, (self->map.used - pos - 1) * sizeof(vx_map_elem_t));
        table[self->map.used - 1] = moved;
    } else {
        // For the front, the pos entries before it shift up by one; memmove is needed because
        // source and destination overlap. The number of entries does not change in either
        // direction.
        memmove(table + 1, table, pos * sizeof(vx_map_elem_t));
        table[0] = moved;
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(dict_move_to_end_obj, 2, dict_move_to_end);

static vx_obj_t dict_items(vx_obj_t self_in) {
    return dict_view(self_in, DICT_VIEW_ITEMS);
}
static VX_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);

static vx_obj_t dict_keys(vx_obj_t self_in) {
    return dict_view(self_in, DICT_VIEW_KEYS);
}
static VX_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);

static vx_obj_t dict_values(vx_obj_t self_in) {
    return dict_view(self_in, DICT_VIEW_VALUES);
}
static VX_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);

// Shared by both dictionary types, so move_to_end can also be looked up on a plain dict, where its
// type check refuses the call.
static const vx_rom_map_elem_t dict_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_clear), VX_ROM_PTR(&dict_clear_obj)},
    {VX_ROM_QSTR(VX_QSTR_copy), VX_ROM_PTR(&dict_copy_obj)},
    {VX_ROM_QSTR(VX_QSTR_fromkeys), VX_ROM_PTR(&dict_fromkeys_obj)},
    {VX_ROM_QSTR(VX_QSTR_get), VX_ROM_PTR(&dict_get_obj)},
    {VX_ROM_QSTR(VX_QSTR_items), VX_ROM_PTR(&dict_items_obj)},
    {VX_ROM_QSTR(VX_QSTR_keys), VX_ROM_PTR(&dict_keys_obj)},
    {VX_ROM_QSTR(VX_QSTR_move_to_end), VX_ROM_PTR(&dict_move_to_end_obj)},
    {VX_ROM_QSTR(VX_QSTR_pop), VX_ROM_PTR(&dict_pop_obj)},
    {VX_ROM_QSTR(VX_QSTR_popitem), VX_ROM_PTR(&dict_popitem_obj)},
    {VX_ROM_QSTR(VX_QSTR_setdefault), VX_ROM_PTR(&dict_setdefault_obj)},
    {VX_ROM_QSTR(VX_QSTR_update), VX_ROM_PTR(&dict_update_obj)},
    {VX_ROM_QSTR(VX_QSTR_values), VX_ROM_PTR(&dict_values_obj)},
};
static VX_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

// Equality is asked for with a right side of any type, which dict_equal answers with false when it
// is not a dictionary.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_dict, VX_QSTR_dict, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON,
    vx_slot_make_new(vx_obj_dict_make_new),
    vx_slot_print(dict_print),
    vx_slot_unary_op(dict_unary_op),
    vx_slot_binary_op(dict_binary_op),
    vx_slot_subscr(dict_subscr),
    vx_slot_iter(dict_getiter),
    vx_slot_locals_dict(&dict_locals_dict));

// Has the same slots as the plain type. The ordering comes from vx_obj_dict_make_new, which
// compares the type it is given with this object.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_ordereddict, VX_QSTR_OrderedDict, TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_JSON,
    vx_slot_make_new(vx_obj_dict_make_new),
    vx_slot_print(dict_print),
    vx_slot_unary_op(dict_unary_op),
    vx_slot_binary_op(dict_binary_op),
    vx_slot_subscr(dict_subscr),
    vx_slot_iter(dict_getiter),
    vx_slot_locals_dict(&dict_locals_dict));
