// Classes defined in Python: type records made at run time, instances with an
// attribute map and at most one native sub-object, lookup through the bases,
// special methods mapped onto the slots, super(), and subclass tests.
#include <cstring>

#include "py/objtype.h"
#include "py/argcheck.h"
#include "py/namecache.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"

// Class records have all twelve slots, in this fixed order.
enum {
    // Numbering starts at 1 because a slot index of 0 in the type header means the slot is absent
    // (type_has_slot_at relies on that). The slots array itself is zero-based, so a slot is stored
    // at its number minus one: CLS_SLOT_LOCALS_DICT is 10 and sits in slots[9].
    CLS_SLOT_MAKE_NEW = 1,
    CLS_SLOT_PRINT,
    CLS_SLOT_CALL,
    CLS_SLOT_UNARY_OP,
    CLS_SLOT_BINARY_OP,
    CLS_SLOT_ATTR,
    CLS_SLOT_SUBSCR,
    CLS_SLOT_ITER,
    CLS_SLOT_BUFFER,
    CLS_SLOT_LOCALS_DICT,
    CLS_SLOT_PARENT,
    CLS_SLOT_PROTOCOL,
};
// vx_obj_new_type fills the slots array by hand, while the rest of the code reads it back through
// the header with VX_OBJ_TYPE_GET_SLOT, so the array has to begin exactly where the header ends.
static_assert(offsetof(vx_obj_class_record_t, slots) == sizeof(vx_obj_type_t), "slots follow the header");
// A field that pushes the record past 80 bytes stops the build here.
static_assert(sizeof(vx_obj_class_record_t) <= 5 * 16, "a class record fills five heap blocks");

static inline bool is_python_class(const vx_obj_type_t *type) {
    return type->flags & TYPE_FLAG_PYTHON_CLASS;
}

// Valid only for a type that is_python_class accepts. A native type has none of the record's extra
// fields, and reading dicts_only or member_names from one would read whatever lies behind it.
static inline const vx_obj_class_record_t *class_record(const vx_obj_type_t *type) {
    return reinterpret_cast<const vx_obj_class_record_t *>(type);
}

// Adds a name to an instance's attribute map (or changes its value), noting
// the name in the class's filter of instance attribute names.
static vx_map_elem_t *instance_member_add(vx_obj_instance_t *self, qstr attr) {
    // The cast drops const so that the filter can be changed; this is possible because records of
    // Python classes live on the heap.
    vx_obj_class_record_t *cls = const_cast<vx_obj_class_record_t *>(class_record(self->base.type));
    // The filter is a bit set spread over two 32-bit words: the upper part of the bit number picks
    // the word, the low five bits the place in it. Bit 37 goes to word 1 (37 >> 5), place 5 (37 &
    // 31). Deleting an attribute does not clear its bit, so a set bit says only that an instance
    // may have the name.
    cls->member_names[vx_obj_member_name_bit(attr) >> 5] |= 1u << (vx_obj_member_name_bit(attr) & 31);
    // The caller writes the value into the returned element; for a name already present that is
    // the existing element, so the old value is replaced.
    return vx_map_lookup_instance(&self->members, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

// The marker a native sub-object holds until its constructor has run.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_native_base_init_wrapper, VX_QSTR_, 0);
// The marker is recognised by its address alone, so one constant serves for the instances of every
// class.
static const vx_obj_base_t native_base_init_marker = {&vx_type_native_base_init_wrapper};
#define NATIVE_BASE_MARKER (VX_OBJ_FROM_PTR(&native_base_init_marker))

// ---- Native bases ------------------------------------------------------------------

// Counts native bases in the hierarchy; *last receives one of them.
static int instance_count_native_bases(const vx_obj_type_t *type, const vx_obj_type_t **last_native_base) {
    // Climbs until it meets object, a native type or a class without bases. *last_native_base is
    // written only when a native base is found, so a caller that reads it afterwards must preset
    // it to null, as native_base_of and vx_obj_instance_make_new do.
    int count = 0;
    for (;;) {
        // This test has to come before the next one: object is not a Python class either, and
        // class C(object) would otherwise count as having a native base.
        if (type == &vx_type_object) {
            return count;
        }
        // The climb ends at the first native type, whose own parents are not visited. A class
        // derived from a native type that itself has a native parent therefore counts 1, not 2.
        if (!is_python_class(type)) {
            *last_native_base = type;
            return count + 1;
        }
        if (!VX_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return count;
        }
        vx_obj_t parent = VX_OBJ_FROM_PTR(VX_OBJ_TYPE_GET_SLOT(type, parent));
        if (vx_obj_is_type(parent, &vx_type_tuple)) {
            vx_obj_tuple_t *bases = VX_OBJ_TO_PTR<vx_obj_tuple_t>(parent);
            // Several bases are counted recursively and summed. For D(B, C), with B derived from a
            // native list and C a plain class, the sum is 1 + 0 = 1.
            for (size_t i = 0; i < bases->len; i++) {
                count += instance_count_native_bases(VX_OBJ_TO_PTR<vx_obj_type_t>(bases->items[i]), last_native_base);
            }
            return count;
        }
        type = VX_OBJ_TO_PTR<vx_obj_type_t>(parent);
    }
}

static const vx_obj_type_t *native_base_of(const vx_obj_type_t *type) {
    // Stays null when the hierarchy has no native base.
    const vx_obj_type_t *native = nullptr;
    instance_count_native_bases(type, &native);
    return native;
}

// An instance with an empty map and, when the class has a native base, its
// word set to the not-yet-built marker.
static vx_obj_t instance_alloc(const vx_obj_type_t *cls, size_t num_native_bases) {
    // The sub-object words follow the fixed part of the instance. The count is 0 or 1, since
    // vx_obj_new_type refuses classes with more. With 0 there is no such word at all, so subobj[0]
    // may be touched only when the class has a native base.
    vx_obj_instance_t *o = static_cast<vx_obj_instance_t *>(
        vx_obj_malloc_helper(sizeof(vx_obj_instance_t) + num_native_bases * sizeof(vx_obj_t), cls));
    vx_map_init_instance(&o->members);
    if (num_native_bases != 0) {
        o->subobj[0] = NATIVE_BASE_MARKER;
    }
    return VX_OBJ_FROM_PTR(o);
}

// *native_base is left as it was when the class has no native base.
vx_obj_t vx_obj_new_instance(const vx_obj_type_t *cls, const vx_obj_type_t **native_base) {
    return instance_alloc(cls, instance_count_native_bases(cls, native_base));
}

// Finds the object a native function should work on: self_in itself when its type is exactly
// native_type, the native part when it is an instance of a Python class derived from it, and null
// when the two are unrelated. The native part may still be the marker, so its user has to pass it
// through vx_obj_assert_native_inited first.
vx_obj_t vx_obj_cast_to_native_base(vx_obj_t self_in, vx_obj_t native_type) {
    const vx_obj_type_t *self_type = vx_obj_get_type(self_in);
    if (VX_OBJ_FROM_PTR(self_type) == native_type) {
        return self_in;
    }
    if (!is_python_class(self_type) || !vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(self_type), native_type)) {
        return VX_OBJ_NULL;
    }
    return VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in)->subobj[0];
}

// Raises when a class with its own __init__ touches the native part before that part is built;
// otherwise the marker would be taken for a real object of the native type.
void vx_obj_assert_native_inited(vx_obj_t native_object) {
    if (native_object == NATIVE_BASE_MARKER) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("Call super().__init__() before accessing native object."));
    }
}

// ---- Class-level lookup -------------------------------------------------------------

struct class_lookup_data {
    // Null when there is no instance yet (the __new__ lookup). When is_type is set this is really
    // a pointer to a type, and neither its members nor its subobj may be read.
    vx_obj_instance_t *obj;
    qstr attr;
    // Byte offset in vx_obj_type_t of the slot index that can answer in place of a dictionary
    // entry, or 0 when no slot may answer.
    size_t slot_offset;
    // Two words that must be null on entry, since null after the search means not found. On
    // success dest[0] is the member and dest[1] the self to call it with, if any; VX_OBJ_SENTINEL
    // in dest[0] means that a native base implements the operation through its slot.
    vx_obj_t *dest;
    // Set for lookups on a class itself, such as C.name, where members are not bound to an
    // instance and native parts are not consulted.
    bool is_type;
};

static bool type_has_slot_at(const vx_obj_type_t *type, size_t slot_offset) {
    // Slot indexes are single bytes in the header, so the offset leads straight to the one to
    // test.
    const uint8_t *index = reinterpret_cast<const uint8_t *>(type) + slot_offset;
    if (*index != 0) {
        return true;
    }
    // A stream counts as having an iterator.
    return slot_offset == offsetof(vx_obj_type_t, slot_index_iter) &&
           (type->flags & TYPE_FLAG_ITER_MASK) == TYPE_FLAG_ITER_IS_STREAM;
}

// The answer for a member found in the dictionary of `type`.
static void class_lookup_found(class_lookup_data *lookup, const vx_obj_type_t *type, vx_obj_t member) {
    // For a lookup on a class, self is null, and the class passed on is the one the lookup was
    // asked on, not the one that defines the member.
    if (lookup->is_type) {
        vx_convert_member_lookup(VX_OBJ_NULL, VX_OBJ_TO_PTR<vx_obj_type_t>(VX_OBJ_FROM_PTR(lookup->obj)), member,
            lookup->dest);
    } else if (vx_obj_is_type(member, &vx_type_property)) {
        // The property is handed out uncalled, because loads and stores need different functions
        // of it: instance_read_accessor runs the getter, instance_store_attr the setter or
        // deleter.
        lookup->dest[0] = member;
    } else {
        // A method of a native base works on the native part.
        vx_obj_t self = VX_OBJ_FROM_PTR(lookup->obj);
        // Native code expects its own object layout, so a method from a native base gets subobj[0]
        // instead of the instance. The methods of object are left out of this, as they work on the
        // instance itself and a class may have no native part.
        if (lookup->obj != nullptr && !is_python_class(type) && type != &vx_type_object) {
            self = lookup->obj->subobj[0];
            vx_obj_assert_native_inited(self);
        }
        vx_convert_member_lookup(self, type, member, lookup->dest);
    }
}

// Declared ahead because the two lookups call each other: class_lookup hands hierarchies with a
// native type to vx_obj_class_lookup, which sends the bases before the last one back through
// class_lookup, so that a branch made only of Python classes can still use the cache.
static void class_lookup(class_lookup_data *lookup, const vx_obj_type_t *type, uint8_t absent_bit = 0);

// Searches depth first, bases from left to right, and stops at the first answer. At a type it
// tries the native slot, then the dictionary, then the attributes of the native part, and only
// then the bases. If nothing is found, dest keeps the nulls the caller put there.
static void vx_obj_class_lookup(class_lookup_data *lookup, const vx_obj_type_t *type) {
    for (;;) {
        // Because Python classes are passed over here, their dictionaries win over a native slot
        // further up. With len() on a subclass of a native list, a __len__ in the subclass is
        // found first; without one the search reaches the list type, and its unary_op slot gives
        // the sentinel.
        if (lookup->slot_offset != 0 && !is_python_class(type) && type_has_slot_at(type, lookup->slot_offset)) {
            lookup->dest[0] = VX_OBJ_SENTINEL;
            return;
        }
        if (VX_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            vx_map_t *locals_map = &VX_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
            vx_map_elem_t *elem = vx_map_lookup(locals_map, VX_OBJ_NEW_QSTR(lookup->attr), VX_MAP_LOOKUP);
            if (elem != nullptr) {
                class_lookup_found(lookup, type, elem->value);
                return;
            }
        }
        // Reached at a native base whose dictionary lacks the name: the native object may still
        // answer through its own attribute handler. The marker has to be kept out of this, since
        // before construction there is no native object to ask.
        if (lookup->obj != nullptr && !lookup->is_type && !is_python_class(type) && type != &vx_type_object) {
            vx_obj_t native = lookup->obj->subobj[0];
            if (native != NATIVE_BASE_MARKER) {
                vx_load_method_maybe(native, lookup->attr, lookup->dest);
                if (lookup->dest[0] != VX_OBJ_NULL) {
                    return;
                }
            }
        }
        if (!VX_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return;
        }
        vx_obj_t parent = VX_OBJ_FROM_PTR(VX_OBJ_TYPE_GET_SLOT(type, parent));
        if (vx_obj_is_type(parent, &vx_type_tuple)) {
            vx_obj_tuple_t *bases = VX_OBJ_TO_PTR<vx_obj_tuple_t>(parent);
            if (bases->len == 0) {
                return;
            }
            // The last base is left to the enclosing loop, so single inheritance and the rightmost
            // branch use no extra stack. The empty tuple was dealt with above, so the index after
            // the loop cannot wrap.
            for (size_t i = 0; i + 1 < bases->len; i++) {
                const vx_obj_type_t *b = VX_OBJ_TO_PTR<vx_obj_type_t>(bases->items[i]);
                if (b == &vx_type_object) {
                    continue;
                }
                class_lookup(lookup, b);
                if (lookup->dest[0] != VX_OBJ_NULL) {
                    return;
                }
            }
            type = VX_OBJ_TO_PTR<vx_obj_type_t>(bases->items[bases->len - 1]);
        } else {
            type = VX_OBJ_TO_PTR<vx_obj_type_t>(parent);
        }
        // Members of object count as not found when the search arrives from a subclass. For a
        // class without __new__ or __init__ this gives vx_obj_instance_make_new null, and it takes
        // its default path with no call. super_attr, which does need these members, looks them up
        // itself.
        if (type == &vx_type_object) {
            return;
        }
    }
}

// The search of vx_obj_class_lookup over a hierarchy of classes defined in
// Python, where it only reads dictionaries: the entry defining `key` (and
// its class in *owner), or null. *exact is cleared when a dictionary
// searched has keys other than interned strings, whose comparisons may run
// user code: that answer must not be remembered.
static vx_map_elem_t *python_classes_find(const vx_obj_type_t *type, vx_obj_t key, const vx_obj_type_t **owner,
    bool *exact) {
    for (;;) {
        // No test for the slot is needed: vx_obj_new_type gives a locals dictionary to the classes
        // it makes, and the dicts_only check in class_lookup keeps hierarchies with native types
        // out of here.
        vx_map_t *map = &VX_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        // The flag is only ever cleared here, so a caller that uses it must start it at true; one
        // inexact dictionary on the way is enough to spoil the whole answer.
        if (!map->all_keys_are_qstrs) {
            *exact = false;
        }
        vx_map_elem_t *elem = vx_map_lookup(map, key, VX_MAP_LOOKUP);
        if (elem != nullptr) {
            *owner = type;
            return elem;
        }
        if (!VX_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return nullptr;
        }
        vx_obj_t parent = VX_OBJ_FROM_PTR(VX_OBJ_TYPE_GET_SLOT(type, parent));
        if (vx_obj_is_type(parent, &vx_type_tuple)) {
            vx_obj_tuple_t *bases = VX_OBJ_TO_PTR<vx_obj_tuple_t>(parent);
            if (bases->len == 0) {
                return nullptr;
            }
            for (size_t i = 0; i + 1 < bases->len; i++) {
                const vx_obj_type_t *b = VX_OBJ_TO_PTR<vx_obj_type_t>(bases->items[i]);
                if (b == &vx_type_object) {
                    continue;
                }
                // The recursive search shares owner and exact with this one, so an inexact
                // dictionary in a branch that finds nothing still counts against the final answer.
                elem = python_classes_find(b, key, owner, exact);
                if (elem != nullptr) {
                    return elem;
                }
            }
            type = VX_OBJ_TO_PTR<vx_obj_type_t>(bases->items[bases->len - 1]);
        } else {
            type = VX_OBJ_TO_PTR<vx_obj_type_t>(parent);
        }
        if (type == &vx_type_object) {
            return nullptr;
        }
    }
}

// The special methods whose absence a class record keeps (its `absent`
// bits): the ones asked for most often of classes that lack them.
enum : uint8_t {
    // These are single bits of one byte, and with eight of them the byte is full.
    ABSENT_EQ = 0x01,
    ABSENT_NE = 0x02,
    ABSENT_HASH = 0x04,
    ABSENT_BOOL = 0x08,
    ABSENT_LEN = 0x10,
    ABSENT_GETATTR = 0x20,
    ABSENT_SETATTR = 0x40,
    ABSENT_DELATTR = 0x80,
};

// Whether the hierarchy of `type` is known to define the special method of
// `bit` nowhere (only ever so for classes whose lookups are remembered).
static inline bool known_absent(const vx_obj_type_t *type, uint8_t bit) {
    const vx_obj_class_record_t *rec = class_record(type);
    // The bits count only while the stamp they were noted under is still the current one. A new
    // class starts with no bits set, so whatever its initial stamp, it claims nothing.
    return (rec->absent & bit) && rec->absent_stamp == VX_STATE_VM(name_cache_stamp);
}

static void note_absent(const vx_obj_type_t *type, uint8_t bit) {
    vx_obj_class_record_t *rec = const_cast<vx_obj_class_record_t *>(class_record(type));
    // Bits noted under an older stamp have to go before the new one is added, or the fresh stamp
    // would make them valid again. With 0x01 noted under stamp 4 and 0x10 noted now under stamp 5,
    // the record ends with 0x10, not 0x11.
    if (rec->absent_stamp != VX_STATE_VM(name_cache_stamp)) {
        rec->absent = 0;
        rec->absent_stamp = VX_STATE_VM(name_cache_stamp);
    }
    rec->absent |= bit;
}

// vx_obj_class_lookup through the name cache where the hierarchy allows
// it. `absent_bit` is the special method's bit when the lookup is for one
// (else 0): its absence is then also kept in the class record.
static void class_lookup(class_lookup_data *lookup, const vx_obj_type_t *type, uint8_t absent_bit) {
    // The cache is used only where the hierarchy consists of Python classes and object. A native
    // type can answer through a slot or its native part, and such an answer is not a dictionary
    // element that could be remembered. On the cached path below, slot_offset is not consulted at
    // all.
    if (!is_python_class(type) || !class_record(type)->dicts_only) {
        vx_obj_class_lookup(lookup, type);
        return;
    }
    // Returning without touching dest is the answer "not found", as the caller has already set it
    // to null.
    if (absent_bit != 0 && known_absent(type, absent_bit)) {
        return;
    }
    qstr attr = lookup->attr;
    vx_obj_t key = VX_OBJ_NEW_QSTR(attr);
    vx_name_cache_entry_t *entry = vx_name_cache_find(type, attr);
    vx_map_elem_t *elem;
    // An entry with a null element is a remembered absence. A positive entry is used only if its
    // element still holds this very key; otherwise the hierarchy is searched again.
    if (entry != nullptr && (entry->elem == nullptr || entry->elem->key == key)) {
        elem = entry->elem;
        if (elem == nullptr) {
            if (absent_bit != 0) {
                note_absent(type, absent_bit);
            }
            return;
        }
        vx_name_cache_touch(entry, key);
    } else {
        // Starts at true, since python_classes_find can only clear it.
        bool exact = true;
        const vx_obj_type_t *owner = nullptr;
        elem = python_classes_find(type, key, &owner, &exact);
        if (exact) {
            // Both outcomes are remembered: a found element with the map that holds it, or null
            // for both when no class defines the name.
            vx_name_cache_add(entry, type, attr,
                owner == nullptr ? nullptr : &VX_OBJ_TYPE_GET_SLOT(owner, locals_dict)->map, elem);
        }
        if (elem == nullptr) {
            // An inexact search may not be noted as an absence either, because user code in a key
            // comparison could give another answer next time.
            if (exact && absent_bit != 0) {
                note_absent(type, absent_bit);
            }
            return;
        }
    }
    // Every class here is defined in Python, so the class that defines the
    // member converts it as the class the lookup started on would, except
    // for a class method found without an instance: it binds to the class
    // that defines it.
    vx_obj_t member = elem->value;
    const vx_obj_type_t *owner = type;
    // The cache keeps the element but not the class it came from, so the hierarchy is walked once
    // more to find the owner. This arises only for the __new__ lookup, which has neither an
    // instance nor is_type set.
    if (lookup->obj == nullptr && !lookup->is_type && vx_obj_is_type(member, &vx_type_classmethod)) {
        bool exact;
        python_classes_find(type, key, &owner, &exact);
    }
    class_lookup_found(lookup, owner, member);
}

// Looks up a special method of an instance with the slot short cut.
static void instance_lookup_special(vx_obj_instance_t *self, qstr attr, size_t slot_offset, vx_obj_t *dest,
    uint8_t absent_bit = 0) {
    // Clears dest itself, so callers may pass uninitialised arrays, and leaves three cases to tell
    // apart: null (not defined), the sentinel (apply the operation to subobj[0]), or a method and
    // its self ready for vx_call_method_n_kw.
    class_lookup_data lookup = {self, attr, slot_offset, dest, false};
    dest[0] = VX_OBJ_NULL;
    dest[1] = VX_OBJ_NULL;
    class_lookup(&lookup, self->base.type, absent_bit);
}

#define SLOT_OFFSET(f) (offsetof(vx_obj_type_t, slot_index_##f))

// ---- Instance handlers ----------------------------------------------------------------

vx_obj_t vx_obj_instance_make_new(const vx_obj_type_t *self, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    // Creating an instance goes through __new__, then __init__, then the native part if it is
    // still missing. The pointer is preset to null because the count writes it only when there is
    // a native base, and the last step tests it.
    const vx_obj_type_t *native_base = nullptr;
    size_t num_native_bases = instance_count_native_bases(self, &native_base);

    // __new__ first; a Python one may return anything.
    vx_obj_t init_fn[2];
    // There is no instance yet, so obj is null. With the make_new slot given, a native base that
    // has a constructor answers with the sentinel.
    class_lookup_data lookup = {nullptr, VX_QSTR___new__, SLOT_OFFSET(make_new), init_fn, false};
    init_fn[0] = init_fn[1] = VX_OBJ_NULL;
    class_lookup(&lookup, self);

    vx_obj_t new_obj;
    // Without a __new__ written in Python, the instance is allocated directly and the arguments
    // are left for __init__ and the native constructor.
    if (init_fn[0] == VX_OBJ_SENTINEL || init_fn[0] == VX_OBJ_NULL ||
        (vx_obj_get_type(init_fn[0])->flags & TYPE_FLAG_NATIVE_FUNCTION)) {
        new_obj = instance_alloc(self, num_native_bases);
    } else {
        // __new__(cls, *args, **kwargs)
        size_t n_total = n_args + 2 * n_kw;
        // Keyword arguments follow the positional ones as name and value pairs, hence 2 * n_kw
        // words. For C(1, 2, k=3) that is 2 + 2 = 4 words, and the array has 5 with the class in
        // front. The call counts the class as one more positional argument.
        vx_obj_t *args2 = static_cast<vx_obj_t *>(vx_pystack_alloc((1 + n_total) * sizeof(vx_obj_t)));
        args2[0] = VX_OBJ_FROM_PTR(self);
        memcpy(args2 + 1, args, n_total * sizeof(vx_obj_t));
        new_obj = vx_call_function_n_kw(init_fn[0], n_args + 1, n_kw, args2);
        vx_pystack_free(args2);
        // As in Python, a result of another type is returned without running __init__. The test is
        // for the exact type, so an instance of a subclass is returned at once too.
        if (vx_obj_get_type(new_obj) != self) {
            return new_obj;
        }
    }

    vx_obj_instance_t *o = VX_OBJ_TO_PTR<vx_obj_instance_t>(new_obj);
    vx_obj_t init[2];
    // The slot offset is 0, so a native base's constructor does not stand in for __init__ here;
    // the native part is handled at the end.
    lookup = {o, VX_QSTR___init__, 0, init, false};
    init[0] = init[1] = VX_OBJ_NULL;
    class_lookup(&lookup, self);
    if (init[0] != VX_OBJ_NULL) {
        vx_obj_t init_ret;
        // Without arguments, the method and self pair already has the layout a call needs, and no
        // copy is made.
        if (n_args == 0 && n_kw == 0) {
            init_ret = vx_call_method_n_kw(0, 0, init);
        } else {
            size_t n_total = n_args + 2 * n_kw;
            vx_obj_t *args2 = static_cast<vx_obj_t *>(vx_pystack_alloc((2 + n_total) * sizeof(vx_obj_t)));
            // vx_call_method_n_kw expects the function, its self and then the arguments in one
            // block.
            args2[0] = init[0];
            args2[1] = init[1];
            memcpy(args2 + 2, args, n_total * sizeof(vx_obj_t));
            init_ret = vx_call_method_n_kw(n_args, n_kw, args2);
            vx_pystack_free(args2);
        }
        if (init_ret != vx_const_none) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("__init__() should return None, not '%s'"),
                vx_obj_get_type_str(init_ret));
        }
    }

    // A native part the class's __init__ did not build is built now.
    if (native_base != nullptr && o->subobj[0] == NATIVE_BASE_MARKER) {
        // Receives the arguments of the class call unchanged. With class E(Exception) and no
        // __init__, E(1) builds the native exception from (1). If __init__ called
        // super().__init__(...), native_init_call has already replaced the marker and this is
        // skipped. The null test in the condition must come first, as without a native base there
        // is no subobj word to read.
        o->subobj[0] = VX_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, n_kw, args);
    }
    return new_obj;
}

static void instance_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    // Print kinds other than PRINT_STR go through __repr__.
    qstr meth = kind == PRINT_STR ? VX_QSTR___str__ : VX_QSTR___repr__;
    vx_obj_t member[2];
    instance_lookup_special(self, meth, SLOT_OFFSET(print), member);
    if (member[0] == VX_OBJ_NULL && kind == PRINT_STR) {
        // str() falls back to __repr__.
        instance_lookup_special(self, VX_QSTR___repr__, SLOT_OFFSET(print), member);
    }
    if (member[0] == VX_OBJ_SENTINEL) {
        vx_obj_t native = self->subobj[0];
        // For a native exception the name of the Python class is printed in front, except for
        // str(), so that repr shows the subclass and not only its native base.
        if (vx_obj_is_native_exception_instance(native)) {
            if (kind != PRINT_STR) {
                vx_printf(print, "%q", (qstr)self->base.type->name);
            }
            vx_obj_print_helper(print, native, (vx_print_kind_t)(kind | PRINT_EXC_SUBCLASS));
        } else {
            vx_obj_print_helper(print, native, kind);
        }
        return;
    }
    if (member[0] != VX_OBJ_NULL) {
        // The text the method returned is printed with PRINT_STR, so it comes out as it is and not
        // quoted a second time.
        vx_obj_t r = vx_call_method_n_kw(0, 0, member);
        vx_obj_print_helper(print, r, PRINT_STR);
        return;
    }
    vx_printf(print, "<%q object at %p>", (qstr)self->base.type->name, (void *)self);
}

static vx_obj_t instance_unary_op(vx_unary_op_t op, vx_obj_t self_in) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    // The table is indexed by the operator. A zero entry means that no special method belongs to
    // it, and null tells the caller that the operation is not supported.
    qstr op_name = vx_unary_op_method_name[op];
    if (op_name == 0) {
        return VX_OBJ_NULL;
    }
    uint8_t absent_bit = op == VX_UNARY_OP_BOOL ? ABSENT_BOOL
                       : op == VX_UNARY_OP_LEN  ? ABSENT_LEN
                       : op == VX_UNARY_OP_HASH ? ABSENT_HASH : 0;
    // A short cut for truth tests and len() on classes that lack the method. Hash is left out on
    // purpose: a missing __hash__ does not settle the answer, as the step for __eq__ below still
    // has to run.
    if ((op == VX_UNARY_OP_BOOL || op == VX_UNARY_OP_LEN) && known_absent(self->base.type, absent_bit)) {
        return VX_OBJ_NULL;
    }
    vx_obj_t member[2];
    instance_lookup_special(self, op_name, SLOT_OFFSET(unary_op), member, absent_bit);
    if (member[0] == VX_OBJ_SENTINEL) {
        return vx_unary_op(op, self->subobj[0]);
    }
    if (member[0] != VX_OBJ_NULL) {
        vx_obj_t val = vx_call_method_n_kw(0, 0, member);
        switch (op) {
            case VX_UNARY_OP_HASH:
                // The integer __hash__ returned is cut down to fit a small int, so a large value
                // is accepted instead of raising.
                return VX_OBJ_NEW_SMALL_INT(vx_obj_get_int_truncated(val));
            case VX_UNARY_OP_INT_MAYBE:
                // Conversion to int must yield an integer, so any other result of the method is
                // refused.
                if (!vx_obj_is_int(val)) {
                    vx_raise_TypeError(nullptr);
                }
                return val;
            default:
                return val;
        }
    }
    // Reached when no __hash__ was found. Slot offset 0 in the next lookup means that a native
    // binary_op slot does not count as an __eq__.
    if (op == VX_UNARY_OP_HASH) {
        // Hash by identity, unless __eq__ is defined (then unhashable).
        instance_lookup_special(self, VX_QSTR___eq__, 0, member, ABSENT_EQ);
        // With no __eq__, equal means identical, so the object's own address word serves as its
        // hash. Where __eq__ exists, two equal objects could have different addresses, and the
        // null below reports the instance as unhashable.
        if (member[0] == VX_OBJ_NULL) {
            return VX_OBJ_NEW_SMALL_INT((vx_uint_t)self_in);
        }
    }
    return VX_OBJ_NULL;
}

static vx_obj_t instance_binary_op(vx_binary_op_t op, vx_obj_t lhs_in, vx_obj_t rhs_in) {
    vx_obj_instance_t *lhs = VX_OBJ_TO_PTR<vx_obj_instance_t>(lhs_in);
    // lhs_in is the instance whose class is asked. For a reflected operator that is the operand
    // written on the right.
    qstr op_name = vx_binary_op_method_name[op];
    if (op_name == 0) {
        return VX_OBJ_NULL;
    }
    uint8_t absent_bit = op == VX_BINARY_OP_EQUAL ? ABSENT_EQ : op == VX_BINARY_OP_NOT_EQUAL ? ABSENT_NE : 0;
    // Comparisons on classes without __eq__ or __ne__ leave here before a lookup is set up.
    if (absent_bit != 0 && known_absent(lhs->base.type, absent_bit)) {
        return VX_OBJ_NULL;
    }
    // Room for the function, its self and the other operand.
    vx_obj_t dest[3];
    instance_lookup_special(lhs, op_name, SLOT_OFFSET(binary_op), dest, absent_bit);
    if (dest[0] == VX_OBJ_SENTINEL) {
        // The subtraction below holds only while the reflected operators stand in the enumeration
        // in the same order as the plain ones, from OR to POWER. For 1 + X(2), lhs_in is X(2) and
        // rhs_in is 1, so the plain addition runs as 1 + 2.
        if (op >= VX_BINARY_OP_REVERSE_OR && op <= VX_BINARY_OP_REVERSE_POWER) {
            // The native part's reflected operator is its plain one with the
            // operands back in written order (1 + IntSubclass(2)).
            return vx_binary_op((vx_binary_op_t)(op - (VX_BINARY_OP_REVERSE_OR - VX_BINARY_OP_OR)), rhs_in,
                lhs->subobj[0]);
        }
        vx_obj_t res = vx_binary_op(op, lhs->subobj[0], rhs_in);
        // Only when the native part returns itself is the instance returned in its place. An
        // immutable native part yields a new object, which is passed on as it is.
        if (res == lhs->subobj[0] && op >= VX_BINARY_OP_INPLACE_OR && op <= VX_BINARY_OP_INPLACE_POWER) {
            // Changed in place: the name keeps the instance, not its native part.
            return lhs_in;
        }
        return res;
    }
    if (dest[0] == VX_OBJ_NULL) {
        return VX_OBJ_NULL;
    }
    dest[2] = rhs_in;
    vx_obj_t res = vx_call_method_n_kw(1, 0, dest);
    // NotImplemented becomes null, the same answer as a missing method, so the caller treats both
    // alike.
    if (res == vx_const_notimplemented) {
        return VX_OBJ_NULL;
    }
    // The in operator yields a bool whatever __contains__ returned: a result of 5 becomes True.
    if (op == VX_BINARY_OP_CONTAINS) {
        return vx_obj_new_bool(vx_obj_is_true(res));
    }
    return res;
}

// A read-only dictionary holding a copy of the map's table: sharing the
// table would leave the copy reading freed memory once the map grows.
static vx_obj_t read_only_copy(const vx_map_t *src) {
    vx_obj_dict_t *d = vx_obj_malloc(vx_obj_dict_t, &vx_type_dict);
    vx_name_cache_note_change(&d->map);
    // Copies the counts and flags together with the table pointer; the pointer is replaced right
    // after unless the map has no table.
    d->map = *src;
    if (src->alloc != 0) {
        d->map.table = m_new(vx_map_elem_t, src->alloc);
        // The whole allocated table is copied, not just the used count, because a hashed table has
        // gaps between its entries. The values themselves are shared with the source.
        memcpy(d->map.table, src->table, src->alloc * sizeof(vx_map_elem_t));
    }
    // Marks the copy as unchangeable. It is a snapshot: attributes set on the source later do not
    // show up in it.
    d->map.is_fixed = 1;
    return VX_OBJ_FROM_PTR(d);
}

// Names for which a missing attribute must not lead to __getattr__. Without __getattr__ in the
// list, its own absence would send instance_load_attr looking for it without end; the others are
// probed on arbitrary objects while looking for hooks, which should not run user code.
static bool is_hook_name(qstr attr) {
    return attr == VX_QSTR___getattr__ || attr == VX_QSTR___setattr__ || attr == VX_QSTR___delattr__ ||
           attr == VX_QSTR___get__ || attr == VX_QSTR___set__ || attr == VX_QSTR___delete__ ||
           attr == VX_QSTR___set_name__;
}

// A member found by a class lookup for an instance, read as the instance
// sees it when its class has accessor hooks: a property through its getter,
// any other member with __get__ through member.__get__(instance, type).
VX_ALWAYS_INLINE static void instance_read_accessor(vx_obj_t self_in, vx_obj_t *dest) {
    // The flag is set when a class gets a property, a descriptor or a __setattr__ or __delattr__,
    // and new classes take it over from their bases. Without it the member found is the final
    // answer, which keeps ordinary loads cheap.
    if (!(vx_obj_get_type(self_in)->flags & TYPE_FLAG_ACCESSOR_HOOKS)) {
        return;
    }
    vx_obj_t member = dest[0];
    if (vx_obj_is_type(member, &vx_type_property)) {
        // The property's functions come as an array: getter at 0, setter at 1, deleter at 2.
        vx_obj_t getter = vx_obj_property_get(member)[0];
        if (getter == vx_const_none) {
            vx_raise_msg(&vx_type_AttributeError, VX_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = vx_call_function_1(getter, self_in);
        dest[1] = VX_OBJ_NULL;
        return;
    }
    // A self in dest[1] means the member is already bound as a method, and __get__ is not tried on
    // it.
    if (dest[1] == VX_OBJ_NULL) {
        // Holds __get__, its self, the instance and the instance's type. A member without __get__
        // stays in dest[0] unchanged.
        vx_obj_t attr_get_method[4];
        vx_load_method_maybe(member, VX_QSTR___get__, attr_get_method);
        if (attr_get_method[0] != VX_OBJ_NULL) {
            attr_get_method[2] = self_in;
            attr_get_method[3] = VX_OBJ_FROM_PTR(vx_obj_get_type(self_in));
            dest[0] = vx_call_method_n_kw(2, 0, attr_get_method);
        }
    }
}

// The load form of vx_obj_instance_attr (dest null on entry), which is also
// what vx_load_method_maybe answers for an instance of a Python class and
// any name but __class__. `absent_bit` as for class_lookup.
static void instance_load_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest, uint8_t absent_bit = 0) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    // The instance's own map comes first, so a value stored there hides a class member of the same
    // name. dest[1] stays null, so a function stored on an instance is not bound to it.
    vx_map_elem_t *elem = vx_obj_instance_member(self, attr);
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    // Gives a copy, so writing to obj.__dict__ cannot change the instance.
    if (attr == VX_QSTR___dict__) {
        dest[0] = read_only_copy(&self->members);
        return;
    }
    class_lookup_data lookup = {self, attr, 0, dest, false};
    class_lookup(&lookup, self->base.type, absent_bit);
    if (dest[0] != VX_OBJ_NULL) {
        instance_read_accessor(self_in, dest);
        return;
    }
    // Ends the recursion below after one level, as __getattr__ is itself a hook name.
    if (is_hook_name(attr)) {
        return;
    }
    // The three words are __getattr__, its self and the wanted name. If the class has no
    // __getattr__, dest stays null and the caller sees a missing attribute.
    vx_obj_t dest2[3] = {VX_OBJ_NULL, VX_OBJ_NULL, VX_OBJ_NULL};
    instance_load_attr(self_in, VX_QSTR___getattr__, dest2, ABSENT_GETATTR);
    if (dest2[0] != VX_OBJ_NULL) {
        dest2[2] = VX_OBJ_NEW_QSTR(attr);
        dest[0] = vx_call_method_n_kw(1, 0, dest2);
    }
}

// The chaining and traceback attributes of an exception live in its native
// record, where raising and printing read them: a store of one of them on an
// instance of an exception class goes there instead of the instance map.
static bool native_exception_store(vx_obj_instance_t *self, qstr attr, vx_obj_t value) {
    if (attr != VX_QSTR___cause__ && attr != VX_QSTR___context__ && attr != VX_QSTR___suppress_context__ &&
        attr != VX_QSTR___traceback__) {
        return false;
    }
    vx_obj_t native = vx_obj_exception_native_of(VX_OBJ_FROM_PTR(self));
    if (native == VX_OBJ_NULL || !vx_obj_is_native_exception_instance(native)) {
        return false;
    }
    // This is the store form of the attribute protocol: the sentinel with a value goes in, and
    // dest[0] comes back null if the store was accepted. If it was refused, the false result lets
    // the value go into the instance map. Deletes do not come here, as instance_store_attr has
    // dealt with them before.
    vx_obj_t dest[2] = {VX_OBJ_SENTINEL, value};
    vx_obj_exception_attr(native, attr, dest);
    return dest[0] == VX_OBJ_NULL;
}

static bool instance_store_attr(vx_obj_t self_in, qstr attr, vx_obj_t value) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    // A null value means delete. With the flag set, the order is a property or descriptor of the
    // class, then __setattr__ or __delattr__, then the map. Classes without the flag skip the
    // lookups and go straight to the map.
    if (self->base.type->flags & TYPE_FLAG_ACCESSOR_HOOKS) {
        vx_obj_t member[2] = {VX_OBJ_NULL, VX_OBJ_NULL};
        class_lookup_data lookup = {self, attr, 0, member, false};
        class_lookup(&lookup, self->base.type);
        if (member[0] != VX_OBJ_NULL) {
            if (vx_obj_is_type(member[0], &vx_type_property)) {
                const vx_obj_t *proxy = vx_obj_property_get(member[0]);
                vx_obj_t fn = value == VX_OBJ_NULL ? proxy[2] : proxy[1];
                // A property without a setter (or deleter, for a delete) refuses the store. The
                // false result makes vx_obj_instance_attr leave dest[0] as it was, which signals
                // failure.
                if (fn == vx_const_none) {
                    return false;
                }
                if (value == VX_OBJ_NULL) {
                    vx_call_function_1(fn, self_in);
                } else {
                    vx_call_function_2(fn, self_in, value);
                }
                return true;
            }
            vx_obj_t hook[5];
            // __set__ takes the instance and the value, __delete__ only the instance, hence 2 or 1
            // arguments below.
            vx_load_method_maybe(member[0], value == VX_OBJ_NULL ? VX_QSTR___delete__ : VX_QSTR___set__, hook);
            if (hook[0] != VX_OBJ_NULL) {
                hook[2] = self_in;
                hook[3] = value;
                vx_call_method_n_kw(value == VX_OBJ_NULL ? 1 : 2, 0, hook);
                return true;
            }
        }
        vx_obj_t set_hook[5] = {VX_OBJ_NULL, VX_OBJ_NULL};
        if (value == VX_OBJ_NULL) {
            instance_load_attr(self_in, VX_QSTR___delattr__, set_hook, ABSENT_DELATTR);
        } else {
            instance_load_attr(self_in, VX_QSTR___setattr__, set_hook, ABSENT_SETATTR);
        }
        // Only a hook written in Python is called; for a native one the plain store below does the
        // work. Such a hook can store through object.__setattr__, which writes to the map directly
        // and so does not come back here.
        if (set_hook[0] != VX_OBJ_NULL && !(vx_obj_get_type(set_hook[0])->flags & TYPE_FLAG_NATIVE_FUNCTION)) {
            set_hook[2] = VX_OBJ_NEW_QSTR(attr);
            set_hook[3] = value;
            vx_call_method_n_kw(value == VX_OBJ_NULL ? 1 : 2, 0, set_hook);
            return true;
        }
    }
    // True only if the name was there to remove.
    if (value == VX_OBJ_NULL) {
        return vx_map_lookup_instance(&self->members, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr;
    }
    // This has to come before the map store, or the value would end up where raising and printing
    // do not look.
    if (native_exception_store(self, attr, value)) {
        return true;
    }
    instance_member_add(self, attr)->value = value;
    return true;
}

void vx_obj_instance_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    // A null dest[0] asks for a load. Otherwise dest[1] is the value to store, or null to delete,
    // and setting dest[0] to null reports success.
    if (dest[0] == VX_OBJ_NULL) {
        instance_load_attr(self_in, attr, dest);
    } else if (instance_store_attr(self_in, attr, dest[1])) {
        dest[0] = VX_OBJ_NULL;
    }
}

static vx_obj_t instance_subscr(vx_obj_t self_in, vx_obj_t index, vx_obj_t value) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    vx_obj_t member[4];
    // One handler serves three operations, told apart by value: the sentinel reads, null deletes,
    // and anything else is stored.
    qstr meth = value == VX_OBJ_SENTINEL ? VX_QSTR___getitem__
              : value == VX_OBJ_NULL ? VX_QSTR___delitem__ : VX_QSTR___setitem__;
    instance_lookup_special(self, meth, SLOT_OFFSET(subscr), member);
    if (member[0] == VX_OBJ_SENTINEL) {
        return vx_obj_subscr(self->subobj[0], index, value);
    }
    if (member[0] == VX_OBJ_NULL) {
        return VX_OBJ_NULL;
    }
    member[2] = index;
    if (value == VX_OBJ_SENTINEL) {
        return vx_call_method_n_kw(1, 0, member);
    }
    // What __delitem__ or __setitem__ returns is dropped. The None below only tells the caller
    // that the operation was carried out, since null would mean unsupported.
    if (value == VX_OBJ_NULL) {
        vx_call_method_n_kw(1, 0, member);
    } else {
        member[3] = value;
        vx_call_method_n_kw(2, 0, member);
    }
    return vx_const_none;
}

static vx_obj_t instance_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    vx_obj_t member[2];
    instance_lookup_special(self, VX_QSTR___call__, SLOT_OFFSET(call), member);
    // Unlike the other handlers, which return null, this one raises by itself when the method is
    // missing.
    if (member[0] == VX_OBJ_NULL) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("'%q' object isn't callable"),
            (qstr)self->base.type->name);
    }
    if (member[0] == VX_OBJ_SENTINEL) {
        return vx_call_function_n_kw(self->subobj[0], n_args, n_kw, args);
    }
    return vx_call_method_self_n_kw(member[0], self_in, n_args, n_kw, args);
}

// Uses the same lookup as instance_call, so the two agree; for a native part the question is
// passed on to that object.
bool vx_obj_instance_is_callable(vx_obj_t self_in) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    vx_obj_t member[2];
    instance_lookup_special(self, VX_QSTR___call__, SLOT_OFFSET(call), member);
    if (member[0] == VX_OBJ_SENTINEL) {
        return vx_obj_is_callable(self->subobj[0]);
    }
    return member[0] != VX_OBJ_NULL;
}

static vx_obj_t instance_getiter(vx_obj_t self_in, vx_obj_iter_buf_t *iter_buf) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    vx_obj_t member[2];
    instance_lookup_special(self, VX_QSTR___iter__, SLOT_OFFSET(iter), member);
    if (member[0] == VX_OBJ_NULL) {
        return VX_OBJ_NULL;
    }
    // iter_buf is handed on only to a native part. Streams get here as well, since
    // type_has_slot_at counts them as having an iterator.
    if (member[0] == VX_OBJ_SENTINEL) {
        return vx_getiter(self->subobj[0], iter_buf);
    }
    return vx_call_method_n_kw(0, 0, member);
}

static vx_int_t instance_get_buffer(vx_obj_t self_in, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    vx_obj_instance_t *self = VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
    vx_obj_t member[2];
    instance_lookup_special(self, VX_QSTR_, SLOT_OFFSET(buffer), member);
    // Only a native base's buffer slot can supply a buffer; any other lookup result is refused.
    // The values are reversed on purpose: vx_get_buffer returns true on success, while this
    // handler reports success as 0.
    if (member[0] == VX_OBJ_SENTINEL) {
        return vx_get_buffer(self->subobj[0], bufinfo, flags) ? 0 : 1;
    }
    return 1;
}

// ---- Type objects ----------------------------------------------------------------------

static void type_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    const vx_obj_type_t *self = VX_OBJ_TO_PTR<const vx_obj_type_t>(self_in);
    vx_printf(print, "<class '%q'>", (qstr)self->name);
}

static bool is_accessor_hook(vx_obj_t key, vx_obj_t value) {
    // For these two the name alone decides, whatever the value is. __getattr__ is not in the list
    // because instance_load_attr looks for it without consulting the flag.
    if (key == VX_OBJ_NEW_QSTR(VX_QSTR___setattr__) || key == VX_OBJ_NEW_QSTR(VX_QSTR___delattr__)) {
        return true;
    }
    if (vx_obj_is_type(value, &vx_type_property)) {
        return true;
    }
    static const uint16_t hooks[] = {VX_QSTR___get__, VX_QSTR___set__, VX_QSTR___delete__};
    // One of the three methods is enough to make the value a descriptor.
    for (uint16_t h : hooks) {
        vx_obj_t dest[2];
        vx_load_method_protected(value, h, dest, true);
        if (dest[0] != VX_OBJ_NULL) {
            return true;
        }
    }
    return false;
}

// Makes the class for type(name, bases, dict) and for class statements. The dictionary is not
// copied but becomes the class's own. The order matters: the bases are checked before the record
// is made, the native bases are counted once the parent is in place, and __set_name__ runs last
// because it calls user code with the finished class.
vx_obj_t vx_obj_new_type(qstr name, vx_obj_t bases_tuple, vx_obj_t locals_dict) {
    if (!vx_obj_is_type(bases_tuple, &vx_type_tuple)) {
        vx_raise_TypeError(nullptr);
    }
    if (!vx_obj_is_dict_or_ordereddict(locals_dict)) {
        vx_raise_TypeError(nullptr);
    }
    uint16_t base_flags = 0;
    vx_obj_tuple_t *bases = VX_OBJ_TO_PTR<vx_obj_tuple_t>(bases_tuple);
    for (size_t i = 0; i < bases->len; i++) {
        vx_obj_t b = bases->items[i];
        if (!vx_obj_is_type(b, &vx_type_type)) {
            vx_raise_TypeError(nullptr);
        }
        vx_obj_type_t *t = VX_OBJ_TO_PTR<vx_obj_type_t>(b);
        // A type without a constructor cannot be a base, because instances of the new class might
        // need it to build their native part.
        if (!VX_OBJ_TYPE_HAS_SLOT(t, make_new)) {
            vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("type '%q' isn't an acceptable base type"),
                (qstr)t->name);
        }
        if (is_python_class(t)) {
            // Class records live on the heap: they may gain flags.
            t->flags |= TYPE_FLAG_SUBCLASSED;
        }
        // Native bases with properties carry the flag too.
        base_flags |= t->flags & TYPE_FLAG_ACCESSOR_HOOKS;
    }

    vx_obj_class_record_t *o = static_cast<vx_obj_class_record_t *>(
        vx_obj_malloc_helper(sizeof(vx_obj_class_record_t), &vx_type_type));
    // The record may sit where a collected class was, and the dictionary is
    // watched from now on.
    vx_name_cache_invalidate();
    vx_name_cache_watch(&VX_OBJ_TO_PTR<vx_obj_dict_t>(locals_dict)->map);
    // True until a base says otherwise. Since a base's own flag is tested as well, one native type
    // anywhere above makes it false for every class below. object does not count, as lookups
    // coming from a subclass do not search it.
    o->dicts_only = true;
    for (size_t i = 0; i < bases->len; i++) {
        const vx_obj_type_t *b = VX_OBJ_TO_PTR<vx_obj_type_t>(bases->items[i]);
        if (b != &vx_type_object && (!is_python_class(b) || !class_record(b)->dicts_only)) {
            o->dicts_only = false;
        }
    }
    o->member_names[0] = o->member_names[1] = 0;
    o->absent = 0;
    o->absent_stamp = 0;
    vx_obj_type_t *t = &o->hdr;
    // Of the bases' flags only the accessor flag is passed on, so a subclass of a class with a
    // property also takes the accessor path.
    t->flags = TYPE_FLAG_PYTHON_CLASS | TYPE_FLAG_EQ_IRREFLEXIVE | TYPE_FLAG_EQ_ANY_TYPE | TYPE_FLAG_EQ_OWN_NE |
               base_flags;
    t->name = (uint16_t)name;
    // The handlers are installed whether or not the class defines the special methods. They look
    // the method up when used, so one added to the class later takes effect without touching the
    // slots.
    t->slot_index_make_new = CLS_SLOT_MAKE_NEW;
    t->slot_index_print = CLS_SLOT_PRINT;
    t->slot_index_call = CLS_SLOT_CALL;
    t->slot_index_unary_op = CLS_SLOT_UNARY_OP;
    t->slot_index_binary_op = CLS_SLOT_BINARY_OP;
    t->slot_index_attr = CLS_SLOT_ATTR;
    t->slot_index_subscr = CLS_SLOT_SUBSCR;
    t->slot_index_iter = CLS_SLOT_ITER;
    t->slot_index_buffer = CLS_SLOT_BUFFER;
    t->slot_index_locals_dict = CLS_SLOT_LOCALS_DICT;
    vx_slot_t *slots = o->slots;
    slots[CLS_SLOT_MAKE_NEW - 1].make_new = vx_obj_instance_make_new;
    slots[CLS_SLOT_PRINT - 1].print = instance_print;
    slots[CLS_SLOT_CALL - 1].call = instance_call;
    slots[CLS_SLOT_UNARY_OP - 1].unary_op = instance_unary_op;
    slots[CLS_SLOT_BINARY_OP - 1].binary_op = instance_binary_op;
    slots[CLS_SLOT_ATTR - 1].attr = vx_obj_instance_attr;
    slots[CLS_SLOT_SUBSCR - 1].subscr = instance_subscr;
    slots[CLS_SLOT_ITER - 1].getiter = instance_getiter;
    slots[CLS_SLOT_BUFFER - 1].buffer = instance_get_buffer;
    slots[CLS_SLOT_LOCALS_DICT - 1].locals_dict = VX_OBJ_TO_PTR<vx_obj_dict_t>(locals_dict);
    if (bases->len > 0) {
        t->slot_index_parent = CLS_SLOT_PARENT;
        // A single base is stored directly and several as their tuple. Code that climbs the
        // hierarchy tells the two apart by testing the parent for the tuple type.
        slots[CLS_SLOT_PARENT - 1].parent = bases->len == 1 ? reinterpret_cast<const void *>(bases->items[0])
                                                            : reinterpret_cast<const void *>(bases_tuple);
        // Only the first base can hand down its protocol; those of later bases are not taken over.
        const vx_obj_type_t *first = VX_OBJ_TO_PTR<vx_obj_type_t>(bases->items[0]);
        if (VX_OBJ_TYPE_HAS_SLOT(first, protocol)) {
            t->slot_index_protocol = CLS_SLOT_PROTOCOL;
            slots[CLS_SLOT_PROTOCOL - 1].protocol = VX_OBJ_TYPE_GET_SLOT(first, protocol);
        }
    }

    // Accessor hooks and __set_name__ users among the members.
    vx_map_t *locals_map = &VX_OBJ_TO_PTR<vx_obj_dict_t>(locals_dict)->map;
    size_t n_set_name = 0;
    for (size_t i = 0; i < locals_map->alloc; i++) {
        // An ordered map fills its table from the front, so its entries end at used. A hashed map
        // has gaps, so its places are tested one by one.
        if (locals_map->is_ordered ? i >= locals_map->used : !vx_map_slot_is_filled(locals_map, i)) {
            continue;
        }
        vx_map_elem_t *elem = &locals_map->table[i];
        // The test loads attributes from the member, so it stops being made once the flag is set,
        // whether by an earlier member or by a base.
        if (!(t->flags & TYPE_FLAG_ACCESSOR_HOOKS) && is_accessor_hook(elem->key, elem->value)) {
            t->flags |= TYPE_FLAG_ACCESSOR_HOOKS;
        }
        vx_obj_t dest[2];
        // This pass only counts. Most classes then skip the second walk, and no __set_name__ runs
        // before the class has passed the layout check below.
        vx_load_method_protected(elem->value, VX_QSTR___set_name__, dest, true);
        if (dest[0] != VX_OBJ_NULL) {
            n_set_name++;
        }
    }

    const vx_obj_type_t *native_base;
    // An instance has one word for a native part, so two native bases cannot share it: a class
    // with both int and str as bases is refused. native_base itself is not used here.
    if (instance_count_native_bases(t, &native_base) > 1) {
        vx_raise_TypeError(VX_ERROR_TEXT("multiple bases have instance lay-out conflict"));
    }

    vx_map_elem_t *elem = vx_map_lookup(locals_map, VX_OBJ_NEW_QSTR(VX_QSTR___new__), VX_MAP_LOOKUP);
    // As a static method, the function comes out of the lookup without a self, and
    // vx_obj_instance_make_new puts the class in front of the arguments itself. A value that is
    // already wrapped or native is left alone.
    if (elem != nullptr && vx_obj_get_type(elem->value)->flags & TYPE_FLAG_METHOD_BINDING &&
        !(vx_obj_get_type(elem->value)->flags & TYPE_FLAG_NATIVE_FUNCTION)) {
        // A plain function as __new__ is a static method.
        vx_obj_static_class_method_t *sm = vx_obj_malloc(vx_obj_static_class_method_t, &vx_type_staticmethod);
        sm->fun = elem->value;
        elem->value = VX_OBJ_FROM_PTR(sm);
    }

    if (n_set_name > 0) {
        for (size_t i = 0; i < locals_map->alloc; i++) {
            if (locals_map->is_ordered ? i >= locals_map->used : !vx_map_slot_is_filled(locals_map, i)) {
                continue;
            }
            // Holds the method, its self, the new class and the name. For x = Field() in the body
            // of C, this calls __set_name__(C, 'x') on the Field object. The table is read again
            // on each turn and not kept in a local pointer, as the call may change the dictionary.
            vx_obj_t dest[4];
            vx_load_method_protected(locals_map->table[i].value, VX_QSTR___set_name__, dest, true);
            if (dest[0] != VX_OBJ_NULL) {
                dest[2] = VX_OBJ_FROM_PTR(t);
                dest[3] = locals_map->table[i].key;
                vx_call_method_n_kw(2, 0, dest);
            }
        }
    }
    return VX_OBJ_FROM_PTR(t);
}

static vx_obj_t type_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    // Only the keyword check: a wrong count has its own message below.
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 0xffff, false));
    // With one argument type() answers a question, with three it makes a class.
    switch (n_args) {
        case 1:
            return VX_OBJ_FROM_PTR(vx_obj_get_type(args[0]));
        case 3:
            return vx_obj_new_type(vx_obj_str_get_qstr(args[0]), args[1], args[2]);
        default:
            vx_raise_TypeError(VX_ERROR_TEXT("type takes 1 or 3 arguments"));
    }
}

static vx_obj_t type_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    const vx_obj_type_t *self = VX_OBJ_TO_PTR<const vx_obj_type_t>(self_in);
    if (!VX_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't create '%q' instances"), (qstr)self->name);
    }
    // The type is passed along because one constructor can serve many types, as
    // vx_obj_instance_make_new does for the classes made here.
    return VX_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

static void type_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    vx_obj_type_t *self = VX_OBJ_TO_PTR<vx_obj_type_t>(self_in);
    if (dest[0] == VX_OBJ_NULL) {
        if (attr == VX_QSTR___name__) {
            dest[0] = VX_OBJ_NEW_QSTR(self->name);
            return;
        }
        if (attr == VX_QSTR___dict__) {
            if (!VX_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
                dest[0] = vx_obj_new_dict(0);
                return;
            }
            // A fixed dictionary cannot change and is handed out directly; a changeable one is
            // copied so that it cannot be written from outside.
            vx_obj_dict_t *dict = VX_OBJ_TYPE_GET_SLOT(self, locals_dict);
            dest[0] = dict->map.is_fixed ? VX_OBJ_FROM_PTR(dict) : read_only_copy(&dict->map);
            return;
        }
        // The result is a tuple in every case: empty for object, (object,) for a type without a
        // parent, a new one-element tuple for a single base, or the stored tuple for several.
        if (attr == VX_QSTR___bases__) {
            if (self == &vx_type_object) {
                dest[0] = vx_const_empty_tuple;
                return;
            }
            if (!VX_OBJ_TYPE_HAS_SLOT(self, parent)) {
                vx_obj_t obj = VX_OBJ_FROM_PTR(&vx_type_object);
                dest[0] = vx_obj_new_tuple(1, &obj);
                return;
            }
            vx_obj_t parent = VX_OBJ_FROM_PTR(VX_OBJ_TYPE_GET_SLOT(self, parent));
            dest[0] = vx_obj_is_type(parent, &vx_type_tuple) ? parent : vx_obj_new_tuple(1, &parent);
            return;
        }
        // The type travels in the instance field, which is why is_type must be true here.
        class_lookup_data lookup = {reinterpret_cast<vx_obj_instance_t *>(self), attr, 0, dest, true};
        class_lookup(&lookup, self);
        return;
    }
    // Stores and deletes: only on classes with a changeable dictionary.
    if (!VX_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        return;
    }
    vx_obj_dict_t *locals = VX_OBJ_TYPE_GET_SLOT(self, locals_dict);
    // Leaving dest[0] as it is reports the store as refused, which is how types with a fixed
    // dictionary stay unchanged.
    if (locals->map.is_fixed) {
        return;
    }
    if (dest[1] == VX_OBJ_NULL) {
        if (vx_map_lookup(&locals->map, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = VX_OBJ_NULL;
        }
        return;
    }
    // Subclasses copied the flag when they were made, so setting it now would not reach them and
    // their instances would skip the new hook. Raising before the store leaves the class as it
    // was.
    if (!(self->flags & TYPE_FLAG_ACCESSOR_HOOKS) && is_accessor_hook(VX_OBJ_NEW_QSTR(attr), dest[1])) {
        if (self->flags & TYPE_FLAG_SUBCLASSED) {
            vx_raise_msg(&vx_type_AttributeError, VX_ERROR_TEXT("can't add special method to already-subclassed class"));
        }
        self->flags |= TYPE_FLAG_ACCESSOR_HOOKS;
    }
    vx_map_lookup(&locals->map, VX_OBJ_NEW_QSTR(attr), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = VX_OBJ_NULL;
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_type, VX_QSTR_type, TYPE_FLAG_EQ_ANY_TYPE,
    vx_slot_make_new(type_make_new),
    vx_slot_print(type_print),
    vx_slot_call(type_call),
    vx_slot_attr(type_attr));

// The class body returns the __class__ cell (a record of a header and the
// value) when a method closes over it.
static void class_cell_set(vx_obj_t cell, vx_obj_t value) {
    // Mirrors the layout of the cell, with the value directly after the object header, and must
    // stay in step with it.
    struct cell_t {
        vx_obj_base_t base;
        vx_obj_t obj;
    };
    VX_OBJ_TO_PTR<cell_t>(cell)->obj = value;
}

// __build_class__(body, name, *bases): runs the body with a fresh dictionary as
// locals, then makes the class with the metaclass of the first base.
vx_obj_t vx_obj_build_class(size_t n_args, const vx_obj_t *args) {
    // args holds the body, the name and then the bases, so n_args is at least 2.
    vx_obj_t body = args[0];
    vx_obj_t name = args[1];
    vx_obj_t dict = vx_obj_new_dict(0);
    vx_obj_dict_t *old_locals = vx_locals_get();
    // While the body runs, its assignments land in the new dictionary, which becomes the class's
    // own. The caller's locals are put back before the metaclass is called.
    vx_locals_set(VX_OBJ_TO_PTR<vx_obj_dict_t>(dict));
    vx_obj_t cell = vx_call_function_0(body);
    vx_locals_set(old_locals);

    // Without bases the metaclass is type itself.
    vx_obj_t meta = n_args == 2 ? VX_OBJ_FROM_PTR(&vx_type_type) : VX_OBJ_FROM_PTR(vx_obj_get_type(args[2]));
    vx_obj_t meta_args[3] = {name, vx_obj_new_tuple(n_args - 2, args + 2), dict};
    vx_obj_t new_class = vx_call_function_n_kw(meta, 3, 0, meta_args);
    // The cell can be filled only once the class exists, so a method run while the class is still
    // being made does not find it there yet.
    if (cell != vx_const_none) {
        class_cell_set(cell, new_class);
    }
    return new_class;
}

// ---- object ------------------------------------------------------------------------

static vx_obj_t object_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 0, false));
    // A bare object is only a header: it has no attribute map and so cannot hold attributes.
    vx_obj_base_t *o = vx_obj_malloc(vx_obj_base_t, type);
    return VX_OBJ_FROM_PTR(o);
}

static vx_obj_t object___init__(vx_obj_t self) {
    // Does nothing, but lets super().__init__() work in a class that has only object above it.
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

static vx_obj_t object___new__(vx_obj_t cls) {
    // Only records of Python classes describe the instance layout that vx_obj_new_instance
    // allocates.
    if (!vx_obj_is_type(cls, &vx_type_type) || !is_python_class(VX_OBJ_TO_PTR<vx_obj_type_t>(cls))) {
        vx_raise_TypeError(VX_ERROR_TEXT("__new__ arg must be a user-type"));
    }
    const vx_obj_type_t *native_base;
    // A native part is left as the marker. When this is called from a __new__ written in Python,
    // vx_obj_instance_make_new goes on to run __init__ and builds the native part if need be.
    return vx_obj_new_instance(VX_OBJ_TO_PTR<vx_obj_type_t>(cls), &native_base);
}
static VX_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
static const vx_obj_static_class_method_t object___new___obj = {{&vx_type_staticmethod},
    VX_OBJ_FROM_PTR(&object___new___fun_obj)};

static vx_obj_instance_t *user_instance(vx_obj_t self_in, vx_obj_t attr) {
    // The check protects the cast at the end: only instances of Python classes have the attribute
    // map that the two callers change.
    if (!vx_obj_is_obj(self_in) || !is_python_class(vx_obj_get_type(self_in))) {
        vx_raise_TypeError(VX_ERROR_TEXT("arg must be user-type"));
    }
    if (!vx_obj_is_str(attr)) {
        vx_raise_TypeError(nullptr);
    }
    return VX_OBJ_TO_PTR<vx_obj_instance_t>(self_in);
}

static vx_obj_t object___setattr__(vx_obj_t self_in, vx_obj_t attr, vx_obj_t value) {
    vx_obj_instance_t *self = user_instance(self_in, attr);
    // Writes to the map directly, past properties and hooks, so a __setattr__ written in Python
    // can use it to store without calling itself again.
    instance_member_add(self, vx_obj_str_get_qstr(attr))->value = value;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

static vx_obj_t object___delattr__(vx_obj_t self_in, vx_obj_t attr) {
    vx_obj_instance_t *self = user_instance(self_in, attr);
    if (vx_map_lookup_instance(&self->members, VX_OBJ_NEW_QSTR(vx_obj_str_get_qstr(attr)),
            VX_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        vx_raise_msg(&vx_type_AttributeError, VX_ERROR_TEXT("no such attribute"));
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

static const vx_rom_map_elem_t object_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR___init__), VX_ROM_PTR(&object___init___obj)},
    {VX_ROM_QSTR(VX_QSTR___new__), VX_ROM_PTR(&object___new___obj)},
    {VX_ROM_QSTR(VX_QSTR___setattr__), VX_ROM_PTR(&object___setattr___obj)},
    {VX_ROM_QSTR(VX_QSTR___delattr__), VX_ROM_PTR(&object___delattr___obj)},
};
static VX_DEFINE_CONST_DICT(object_locals_dict, object_locals_dict_table);

static void object_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_printf(print, "<%s object at %p>", vx_obj_get_type_str(self_in), (void *)self_in);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_object, VX_QSTR_object, 0,
    vx_slot_make_new(object_make_new),
    vx_slot_print(object_print),
    vx_slot_locals_dict(&object_locals_dict));

// ---- super -------------------------------------------------------------------------

struct vx_obj_super_t {
    vx_obj_base_t base;
    // The class whose bases are searched; the class itself is not.
    vx_obj_t type;
    // The instance that members are bound to, or a class when super() is used in a class method.
    vx_obj_t obj;
};

static void super_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_super_t *self = VX_OBJ_TO_PTR<vx_obj_super_t>(self_in);
    vx_print_str(print, "<super: ");
    vx_obj_print_helper(print, self->type, PRINT_STR);
    vx_print_str(print, ", ");
    vx_obj_print_helper(print, self->obj, PRINT_STR);
    vx_print_str(print, ">");
}

static vx_obj_t super_make_new(const vx_obj_type_t *type_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(2, 2, false));
    if (!vx_obj_is_type(args[0], &vx_type_type)) {
        vx_raise_TypeError(VX_ERROR_TEXT("first argument to super() must be type"));
    }
    // A class given as the second argument stands for itself; for an instance its type is used.
    vx_obj_t obj_type = vx_obj_is_type(args[1], &vx_type_type) ? args[1] : VX_OBJ_FROM_PTR(vx_obj_get_type(args[1]));
    // The object has to belong to the class, or members of unrelated bases would be bound to it.
    if (!vx_obj_is_subclass_fast(obj_type, args[0])) {
        vx_raise_TypeError(nullptr);
    }
    vx_obj_super_t *o = vx_obj_malloc(vx_obj_super_t, type_in);
    o->type = args[0];
    o->obj = args[1];
    return VX_OBJ_FROM_PTR(o);
}

// Native __init__ reached through super(): builds the native part now.
struct vx_obj_native_init_t {
    vx_obj_base_t base;
    // The native base whose constructor is to run.
    const vx_obj_type_t *native_type;
    // The instance of the Python class, not its native part, which this call is about to create.
    vx_obj_t self;
};

static vx_obj_t native_init_call(vx_obj_t self_in, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    vx_obj_native_init_t *ni = VX_OBJ_TO_PTR<vx_obj_native_init_t>(self_in);
    vx_obj_instance_t *inst = VX_OBJ_TO_PTR<vx_obj_instance_t>(ni->self);
    // Replaces the marker, so vx_obj_instance_make_new finds the native part built and does not
    // build it again. The arguments are those given to super().__init__, which may differ from
    // those of the class call.
    inst->subobj[0] = VX_OBJ_TYPE_GET_SLOT(ni->native_type, make_new)(ni->native_type, n_args, n_kw, args);
    return vx_const_none;
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_native_init, VX_QSTR_function, 0, vx_slot_call(native_init_call));

// Loads through super(type, obj): the bases of type, searched as a class
// lookup would, then the members of object. Stores are not supported.
static void super_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    // Returning with dest untouched reports the store or delete as refused.
    if (dest[0] != VX_OBJ_NULL) {
        return;
    }
    vx_obj_super_t *self = VX_OBJ_TO_PTR<vx_obj_super_t>(self_in);
    // The search starts from the bases of this class, not from the type of obj. For D(B, C),
    // super(B, d) looks through the bases of B and does not visit C.
    const vx_obj_type_t *type = VX_OBJ_TO_PTR<vx_obj_type_t>(self->type);
    // super(C, cls) (in a class method) looks up at class level: there is no
    // instance, so no native part to consult.
    bool on_class = vx_obj_is_type(self->obj, &vx_type_type);
    if (VX_OBJ_TYPE_HAS_SLOT(type, parent)) {
        // Only __init__ may be answered by a slot: the constructor of a native base takes the
        // place of an __init__ it does not have as a dictionary entry.
        size_t slot = attr == VX_QSTR___init__ ? SLOT_OFFSET(make_new) : 0;
        class_lookup_data lookup = {VX_OBJ_TO_PTR<vx_obj_instance_t>(self->obj), attr, slot, dest, on_class};
        vx_obj_t parent = VX_OBJ_FROM_PTR(VX_OBJ_TYPE_GET_SLOT(type, parent));
        if (vx_obj_is_type(parent, &vx_type_tuple)) {
            vx_obj_tuple_t *bases = VX_OBJ_TO_PTR<vx_obj_tuple_t>(parent);
            for (size_t i = 0; i < bases->len && dest[0] == VX_OBJ_NULL; i++) {
                // object is put off to the end, so that its __init__ cannot hide one from a base
                // further to the right.
                if (bases->items[i] == VX_OBJ_FROM_PTR(&vx_type_object)) {
                    continue;
                }
                class_lookup(&lookup, VX_OBJ_TO_PTR<vx_obj_type_t>(bases->items[i]));
            }
        } else if (parent != VX_OBJ_FROM_PTR(&vx_type_object)) {
            class_lookup(&lookup, VX_OBJ_TO_PTR<vx_obj_type_t>(parent));
        }
        if (dest[0] == VX_OBJ_SENTINEL) {
            if (!on_class) {
                // The native base's constructor, bound to the instance.
                vx_obj_native_init_t *ni = vx_obj_malloc(vx_obj_native_init_t, &vx_type_native_init);
                // There is at most one native base in the hierarchy, so it can be found from the
                // instance's type without knowing which base gave the sentinel.
                ni->native_type = native_base_of(vx_obj_get_type(self->obj));
                ni->self = self->obj;
                dest[0] = VX_OBJ_FROM_PTR(ni);
                dest[1] = VX_OBJ_NULL;
                return;
            }
            // On a class there is no instance to build a native part for, so the sentinel is
            // dropped and the __init__ of object is found below instead.
            dest[0] = VX_OBJ_NULL;
        } else if (dest[0] != VX_OBJ_NULL && !on_class) {
            // A property or other descriptor of a base reads as it would
            // through the instance.
            instance_read_accessor(self->obj, dest);
            return;
        }
    }
    if (dest[0] == VX_OBJ_NULL) {
        // The members of object: __init__, __new__, __setattr__, __delattr__.
        vx_map_elem_t *elem = vx_map_lookup(const_cast<vx_map_t *>(&object_locals_dict.map), VX_OBJ_NEW_QSTR(attr),
            VX_MAP_LOOKUP);
        if (elem != nullptr) {
            vx_convert_member_lookup(self->obj, &vx_type_object, elem->value, dest);
        }
    }
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_super, VX_QSTR_super, 0,
    vx_slot_make_new(super_make_new),
    vx_slot_print(super_print),
    vx_slot_attr(super_attr));

void vx_load_super_method(qstr attr, vx_obj_t *dest) {
    // On entry dest[1] is the class and dest[2] the object; both are copied before dest is
    // overwritten with the result. The super object lives on the stack, which works because
    // super_attr puts self->obj into its results and not the super object itself. The checks of
    // super_make_new are not made here.
    vx_obj_super_t super = {{&vx_type_super}, dest[1], dest[2]};
    vx_load_method(VX_OBJ_FROM_PTR(&super), attr, dest);
}

// ---- Subclass tests ------------------------------------------------------------------

bool vx_obj_is_subclass_fast(vx_obj_t object, vx_obj_t classinfo) {
    for (;;) {
        // A class counts as a subclass of itself. object is matched only where it is written as a
        // base; for a class without bases the climb ends with false, and vx_obj_is_subclass covers
        // that case.
        if (object == classinfo) {
            return true;
        }
        if (!vx_obj_is_type(object, &vx_type_type)) {
            return false;
        }
        const vx_obj_type_t *self = VX_OBJ_TO_PTR<const vx_obj_type_t>(object);
        if (!VX_OBJ_TYPE_HAS_SLOT(self, parent)) {
            return false;
        }
        vx_obj_t p = VX_OBJ_FROM_PTR(VX_OBJ_TYPE_GET_SLOT(self, parent));
        if (vx_obj_is_type(p, &vx_type_tuple)) {
            vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(p);
            if (t->len == 0) {
                return false;
            }
            // Bases before the last are searched recursively and the last by the loop, as in the
            // attribute lookup.
            for (size_t i = 0; i + 1 < t->len; i++) {
                if (vx_obj_is_subclass_fast(t->items[i], classinfo)) {
                    return true;
                }
            }
            object = t->items[t->len - 1];
        } else {
            object = p;
        }
    }
}

bool vx_obj_is_subclass(vx_obj_t object, vx_obj_t classinfo) {
    size_t len;
    vx_obj_t *items;
    if (vx_obj_is_type(classinfo, &vx_type_type)) {
        // A single class is treated as an array of one, so the loop below serves both forms.
        len = 1;
        items = &classinfo;
    } else if (vx_obj_is_type(classinfo, &vx_type_tuple)) {
        vx_obj_get_array(classinfo, &len, &items);
    } else {
        vx_raise_TypeError(VX_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
    }
    // One match is enough, and an empty tuple gives false.
    for (size_t i = 0; i < len; i++) {
        // The comparison with object comes first because a class without bases has no parent that
        // would lead to it.
        if (items[i] == VX_OBJ_FROM_PTR(&vx_type_object) || vx_obj_is_subclass_fast(object, items[i])) {
            return true;
        }
    }
    return false;
}
