// The class lookup cache. Finding a name in a class defined in Python means
// searching the dictionaries of the class and its bases in order; the cache
// remembers, per (class, name), which dictionary entry answered (and in which
// class), or that none did. Only hierarchies of classes defined in Python
// are remembered, where the answer depends on nothing but the dictionaries.
//
// An entry stays valid while no class dictionary gains a key or has its
// table replaced or freed, and no class is created (a new class may take a
// dead one's address). Every such event moves the stamp on, which retires
// every entry at once. A dictionary losing a key or changing a value needs
// no event: a hit re-reads the remembered entry and checks its key, and a
// remembered absence cannot be undone by a removal.
//
// Which maps are class dictionaries is kept in a filter of address classes:
// a bit is set for the map of every class dictionary and never cleared
// during a run, so a change to a map whose bit is clear is never a change to
// a class. Instance attribute maps are never class dictionaries and do not
// consult it (vx_map_lookup_instance).
#pragma once

#include "py/obj.h"
#include "py/vxstate.h"

// The stamp has this many bits; the qstr the rest of the entry's tag.
#define VX_CLASS_CACHE_STAMP_BITS (32 - 19)

void vx_class_cache_reset();
void vx_class_cache_invalidate();

VX_ALWAYS_INLINE size_t vx_class_dict_filter_bit(const vx_map_t *map) {
    return ((uintptr_t)map >> 4) & (VX_CLASS_DICT_FILTER_WORDS * 32 - 1);
}

// Marks a map as a class dictionary.
VX_ALWAYS_INLINE void vx_class_cache_watch(const vx_map_t *map) {
    size_t bit = vx_class_dict_filter_bit(map);
    VX_STATE_VM(class_dict_filter)[bit >> 5] |= 1u << (bit & 31);
}

// Called before a map gains a key or its table is replaced or freed.
VX_ALWAYS_INLINE void vx_class_cache_note_change(const vx_map_t *map) {
    size_t bit = vx_class_dict_filter_bit(map);
    if (VX_STATE_VM(class_dict_filter)[bit >> 5] & (1u << (bit & 31))) {
        vx_class_cache_invalidate();
    }
}

// An entry's tag: the name and the stamp it was made under.
VX_ALWAYS_INLINE uint32_t vx_class_cache_tag(qstr attr) {
    return (uint32_t)attr | ((uint32_t)VX_STATE_VM(class_cache_stamp) << (32 - VX_CLASS_CACHE_STAMP_BITS));
}

// The set of entries that may hold (class, name): a multiplicative hash of
// both picks it, so that the names of one class and the classes of one name
// spread over the table. A set is kept newest first.
VX_ALWAYS_INLINE vx_class_cache_entry_t *vx_class_cache_set(const vx_obj_type_t *type, qstr attr) {
    uint32_t h = ((uint32_t)(uintptr_t)type ^ ((uint32_t)attr << 12)) * 0x9e3779b1u;
    return &VX_STATE_VM(class_cache)[(h >> (32 - VX_CLASS_CACHE_BITS + VX_CLASS_CACHE_WAY_BITS))
                                     << VX_CLASS_CACHE_WAY_BITS];
}

// The current entry for (class, name), moved to the front of its set; or
// null.
VX_ALWAYS_INLINE vx_class_cache_entry_t *vx_class_cache_find(const vx_obj_type_t *type, qstr attr) {
    vx_class_cache_entry_t *set = vx_class_cache_set(type, attr);
    uint32_t tag = vx_class_cache_tag(attr);
    if (set[0].type == type && set[0].tag == tag) {
        return &set[0];
    }
    for (size_t i = 1; i < (1u << VX_CLASS_CACHE_WAY_BITS); i++) {
        if (set[i].type == type && set[i].tag == tag) {
            vx_class_cache_entry_t hit = set[i];
            for (; i > 0; i--) {
                set[i] = set[i - 1];
            }
            set[0] = hit;
            return &set[0];
        }
    }
    return nullptr;
}

// Remembers an answer: in place of `stale` (the entry for the same lookup,
// found out of date) or else at the front of its set, dropping the oldest.
VX_ALWAYS_INLINE void vx_class_cache_add(vx_class_cache_entry_t *stale, const vx_obj_type_t *type, qstr attr,
    vx_map_elem_t *elem) {
    vx_class_cache_entry_t *entry = stale;
    if (entry == nullptr) {
        entry = vx_class_cache_set(type, attr);
        for (size_t i = (1u << VX_CLASS_CACHE_WAY_BITS) - 1; i > 0; i--) {
            entry[i] = entry[i - 1];
        }
    }
    entry->type = type;
    entry->elem = elem;
    entry->tag = vx_class_cache_tag(attr);
}
