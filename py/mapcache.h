// The maps' position cache: one byte per class of key words (bits 8..2 of
// the word) holding the slot where a key of that class was last found, in
// whatever map. A lookup first tries that slot; this is that first step, for
// callers that want it before anything else.
#pragma once

#include "py/obj.h"
#include "py/vxstate.h"

VX_ALWAYS_INLINE uint8_t *vx_map_cache_byte(vx_obj_t key) {
    return &VX_STATE_VM(map_lookup_cache)[(key >> 2) & (VX_MAP_LOOKUP_CACHE_SIZE - 1)];
}

// The slot the position cache names for the key, when it holds the key.
// Positions are recorded modulo 256; taking them modulo the capacity only
// when they exceed it gives the same slot without a division in the usual
// case.
VX_ALWAYS_INLINE vx_map_elem_t *vx_map_cached_slot(const vx_map_t *map, vx_obj_t key) {
    size_t alloc = map->alloc;
    if (alloc == 0) {
        return nullptr;
    }
    size_t pos = *vx_map_cache_byte(key);
    if (pos >= alloc) {
        pos %= alloc;
    }
    vx_map_elem_t *elem = &map->table[pos];
    if (elem->key == key && (!map->is_ordered || pos < map->used)) {
        return elem;
    }
    return nullptr;
}
