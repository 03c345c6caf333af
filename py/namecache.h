// The name cache: remembered answers of name lookups that search several
// dictionaries in order. Two kinds of lookup use it, told apart by their
// scope, the first word of an entry:
//   - a class defined in Python (scope: its type record): which dictionary
//     entry of the class and its bases defines the name, or that none does;
//   - a global name (scope: the map of the module's globals dictionary):
//     the entry in the globals or in the built-ins that holds it.
// Only answers that depend on nothing but the dictionaries are remembered.
//
// An entry stays valid while no watched dictionary gains a key, has its
// table replaced or freed, or is made anew at the address of an old one,
// and no class is made (a new class may take a dead one's address). Every
// such event moves the stamp on, which retires every entry at once. A
// dictionary losing a key or changing a value needs no event: a hit reads
// the remembered dictionary entry again and checks its key, and a remembered
// absence cannot be undone by a removal.
//
// Which maps are watched (class dictionaries and the globals of lookups
// remembered) is kept in a filter of address classes: a bit is set for each
// such map and never cleared during a run, so a change to a map whose bit is
// clear changes no remembered answer. Instance attribute maps are never
// watched and never consult it (vx_map_lookup_instance).
#pragma once

#include "py/mapcache.h"
#include "py/obj.h"
#include "py/vxstate.h"

// The stamp has this many bits; the qstr the rest of the entry's tag.
#define VX_NAME_CACHE_STAMP_BITS (32 - 19)

void vx_name_cache_reset();
void vx_name_cache_invalidate();

VX_ALWAYS_INLINE size_t vx_name_cache_filter_bit(const vx_map_t *map) {
    return ((uintptr_t)map >> 4) & (VX_NAME_CACHE_FILTER_WORDS * 32 - 1);
}

// Marks a map as watched.
VX_ALWAYS_INLINE void vx_name_cache_watch(const vx_map_t *map) {
    size_t bit = vx_name_cache_filter_bit(map);
    VX_STATE_VM(name_cache_filter)[bit >> 5] |= 1u << (bit & 31);
}

// Called before a map gains a key, has its table replaced or freed, or is
// set up at an address.
VX_ALWAYS_INLINE void vx_name_cache_note_change(const vx_map_t *map) {
    size_t bit = vx_name_cache_filter_bit(map);
    if (VX_STATE_VM(name_cache_filter)[bit >> 5] & (1u << (bit & 31))) {
        vx_name_cache_invalidate();
    }
}

// An entry's tag: the name and the stamp it was made under.
VX_ALWAYS_INLINE uint32_t vx_name_cache_tag(qstr attr) {
    return (uint32_t)attr | ((uint32_t)VX_STATE_VM(name_cache_stamp) << (32 - VX_NAME_CACHE_STAMP_BITS));
}

// The set of entries that may hold (scope, name): a multiplicative hash of
// both picks it, so that the names of one scope and the scopes of one name
// spread over the table. A set is kept newest first.
VX_ALWAYS_INLINE vx_name_cache_entry_t *vx_name_cache_set(const void *scope, qstr attr) {
    uint32_t h = ((uint32_t)(uintptr_t)scope ^ ((uint32_t)attr << 12)) * 0x9e3779b1u;
    return &VX_STATE_VM(name_cache)[(h >> (32 - VX_NAME_CACHE_BITS + VX_NAME_CACHE_WAY_BITS))
                                      << VX_NAME_CACHE_WAY_BITS];
}

// The current entry for (scope, name), moved to the front of its set; or
// null.
VX_ALWAYS_INLINE vx_name_cache_entry_t *vx_name_cache_find(const void *scope, qstr attr) {
    vx_name_cache_entry_t *set = vx_name_cache_set(scope, attr);
    uint32_t tag = vx_name_cache_tag(attr);
    if (set[0].scope == scope && set[0].tag == tag) {
        return &set[0];
    }
    for (size_t i = 1; i < (1u << VX_NAME_CACHE_WAY_BITS); i++) {
        if (set[i].scope == scope && set[i].tag == tag) {
            vx_name_cache_entry_t hit = set[i];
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
VX_ALWAYS_INLINE void vx_name_cache_add(vx_name_cache_entry_t *stale, const void *scope, qstr attr,
    const vx_map_t *map, vx_map_elem_t *elem) {
    vx_name_cache_entry_t *entry = stale;
    if (entry == nullptr) {
        entry = vx_name_cache_set(scope, attr);
        for (size_t i = (1u << VX_NAME_CACHE_WAY_BITS) - 1; i > 0; i--) {
            entry[i] = entry[i - 1];
        }
    }
    entry->scope = scope;
    entry->map = map;
    entry->elem = elem;
    entry->tag = vx_name_cache_tag(attr);
}

// A remembered answer stands for the map lookup that found its entry: it
// leaves the map position cache as that lookup would have (a lookup that
// finds nothing leaves it alone), so that the position cache, and with it
// whatever lookups of other keys do, stays exactly as without this cache.
VX_ALWAYS_INLINE void vx_name_cache_touch(const vx_name_cache_entry_t *entry, vx_obj_t key) {
    uint8_t *slot = vx_map_cache_byte(key);
    size_t pos = entry->elem - entry->map->table;
    size_t cached = *slot;
    if (cached >= entry->map->alloc) {
        cached %= entry->map->alloc;
    }
    if (cached != pos) {
        *slot = (uint8_t)pos;
    }
}
