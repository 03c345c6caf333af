// Hash maps (open addressing, linear probing) and ordered maps (plain arrays in
// insertion order), and the value-less hashed sets. A small cache shared by all
// maps remembers where each key word was last found.
#include <cstring>

#include "py/obj.h"
#include "py/mapcache.h"
#include "py/namecache.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vxstate.h"

// Capacities a hashed table grows through.
static const uint16_t hash_allocation_sizes[] = {
    0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167, 223, 293, 389, 521, 691, 919, 1223,
    1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907,
};

// The first listed capacity that is at least x, or x + x/2 (odd) past the list.
static size_t get_hash_alloc_greater_or_equal_to(size_t x) {
    for (size_t i = 0; i < VX_ARRAY_SIZE(hash_allocation_sizes); i++) {
        if (hash_allocation_sizes[i] >= x) {
            return hash_allocation_sizes[i];
        }
    }
    return (x + x / 2) | 1;
}

void vx_map_init(vx_map_t *map, size_t n) {
    // A map set up where a watched one was is a different map.
    vx_name_cache_note_change(map);
    if (n == 0) {
        map->alloc = 0;
        map->table = nullptr;
    } else {
        map->alloc = n;
        map->table = m_new0(vx_map_elem_t, map->alloc);
    }
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

void vx_map_init_fixed_table(vx_map_t *map, size_t n, const vx_obj_t *table) {
    vx_name_cache_note_change(map);
    map->alloc = n;
    map->used = n;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->table = reinterpret_cast<vx_map_elem_t *>(const_cast<vx_obj_t *>(table));
}

// An empty attribute map of a new instance: never watched (see
// py/namecache.h), so the name cache need not hear of it.
void vx_map_init_instance(vx_map_t *map) {
    map->alloc = 0;
    map->table = nullptr;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

vx_map_t *vx_map_new(size_t n) {
    vx_map_t *map = m_new(vx_map_t, 1);
    vx_map_init(map, n);
    return map;
}

void vx_map_deinit(vx_map_t *map) {
    vx_name_cache_note_change(map);
    if (!map->is_fixed) {
        m_del(vx_map_elem_t, map->table, map->alloc);
    }
    map->used = map->alloc = 0;
}

void vx_map_free(vx_map_t *map) {
    vx_map_deinit(map);
    m_del(vx_map_t, map, 1);
}

void vx_map_clear(vx_map_t *map) {
    vx_name_cache_note_change(map);
    if (!map->is_fixed) {
        m_del(vx_map_elem_t, map->table, map->alloc);
    }
    map->alloc = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->table = nullptr;
}

static vx_map_elem_t *map_lookup_search(vx_map_t *map, vx_obj_t index, vx_map_lookup_kind_t lookup_kind,
    bool watched);

// Grows a hashed map. `watched` is false for instance attribute maps, which
// the name cache never watches (see py/namecache.h).
static void vx_map_rehash(vx_map_t *map, bool watched) {
    if (watched) {
        vx_name_cache_note_change(map);
    }
    size_t old_alloc = map->alloc;
    size_t new_alloc = get_hash_alloc_greater_or_equal_to(map->alloc + 1);
    vx_map_elem_t *old_table = map->table;
    vx_map_elem_t *new_table = m_new0(vx_map_elem_t, new_alloc);
    bool old_keys_are_qstrs = map->all_keys_are_qstrs;
    // Only now, with the new table in hand, is the map changed.
    map->alloc = new_alloc;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->table = new_table;
    if (old_keys_are_qstrs && !map->is_ordered) {
        // Interned keys compare by word only and are all distinct, so adding
        // each one finds it absent and takes the first empty slot of its
        // probe: that slot, found directly.
        for (size_t i = 0; i < old_alloc; i++) {
            vx_obj_t key = old_table[i].key;
            if (key != VX_OBJ_NULL && key != VX_OBJ_SENTINEL) {
                size_t pos = qstr_hash(VX_OBJ_QSTR_VALUE(key)) % new_alloc;
                while (new_table[pos].key != VX_OBJ_NULL) {
                    if (++pos == new_alloc) {
                        pos = 0;
                    }
                }
                new_table[pos] = old_table[i];
                map->used++;
            }
        }
        m_del(vx_map_elem_t, old_table, old_alloc);
        return;
    }
    for (size_t i = 0; i < old_alloc; i++) {
        if (old_table[i].key != VX_OBJ_NULL && old_table[i].key != VX_OBJ_SENTINEL) {
            map_lookup_search(map, old_table[i].key, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND, false)->value = old_table[i].value;
        }
    }
    m_del(vx_map_elem_t, old_table, old_alloc);
}

// The hash of a text key read straight from the key (an interned string or
// an exact str record), or 0 for any other key. Hashes are never 0.
static inline size_t map_text_hash(vx_obj_t key) {
    if (vx_obj_is_qstr(key)) {
        return qstr_hash(VX_OBJ_QSTR_VALUE(key));
    }
    if (vx_obj_is_obj(key) && VX_OBJ_TO_PTR<vx_obj_base_t>(key)->type == &vx_type_str) {
        return VX_OBJ_TO_PTR<vx_obj_str_t>(key)->hash;
    }
    return 0;
}

// Whether two texts (interned strings or str records) have the same bytes.
static inline bool map_texts_equal(vx_obj_t a, vx_obj_t b) {
    size_t a_len, b_len;
    const byte *a_data = vx_obj_str_data(a, &a_len);
    const byte *b_data = vx_obj_str_data(b, &b_len);
    return a_len == b_len && memcmp(a_data, b_data, a_len) == 0;
}

// Whether a stored key equals the sought one. Text against text is settled
// here: two interned strings are equal only as the same word, and texts with
// different hashes differ; everything else asks the general equality (a
// user object may well equal a string). With one-byte string hashes, probe
// runs are long, so this saves a call through the types on most probes.
//
// The general equality may run user code (__eq__) that changes m, the very
// map or set being probed, and so moves or frees its table: then the answer
// is true with *changed set, and the probe must start afresh.
template <typename M>
static VX_NOINLINE bool map_key_equal_general(const M *m, vx_obj_t key, vx_obj_t index, bool *changed) {
    const void *table = m->table;
    size_t alloc = m->alloc;
    size_t used = m->used;
    bool equal = vx_obj_equal(key, index);
    if (VX_UNLIKELY(m->table != table || m->alloc != alloc || m->used != used)) {
        *changed = true;
        return true;
    }
    return equal;
}

enum map_tuple_order_t { MAP_TUPLES_EQUAL, MAP_TUPLES_DIFFER, MAP_TUPLES_UNDECIDED };

// Two exact tuples compared item by item while the items are small integers
// or exact texts (no user code can run); the first other pair leaves the
// answer to the general equality. Word pairs and tuple keys are common, and their
// probe runs are long: tuple hashes are sums of one-byte string hashes.
static inline map_tuple_order_t map_tuples_equal(vx_obj_t key, vx_obj_t index) {
    const vx_obj_tuple_t *a = VX_OBJ_TO_PTR<const vx_obj_tuple_t>(key);
    const vx_obj_tuple_t *b = VX_OBJ_TO_PTR<const vx_obj_tuple_t>(index);
    if (a->len != b->len) {
        return MAP_TUPLES_DIFFER;
    }
    for (size_t i = 0; i < a->len; i++) {
        vx_obj_t x = a->items[i];
        vx_obj_t y = b->items[i];
        if (vx_obj_is_small_int(x) && vx_obj_is_small_int(y)) {
            if (x != y) {
                return MAP_TUPLES_DIFFER;
            }
            continue;
        }
        size_t hx = map_text_hash(x);
        size_t hy = hx != 0 ? map_text_hash(y) : 0;
        if (hy == 0) {
            // Not two texts: the general equality goes on from here (its
            // comparisons may run user code, in order).
            return MAP_TUPLES_UNDECIDED;
        }
        if (x == y) {
            continue;
        }
        if (hx != hy || (vx_obj_is_qstr(x) && vx_obj_is_qstr(y)) || !map_texts_equal(x, y)) {
            return MAP_TUPLES_DIFFER;
        }
    }
    return MAP_TUPLES_EQUAL;
}

template <typename M>
static inline bool map_key_equal(const M *m, vx_obj_t key, vx_obj_t index, size_t index_text_hash, bool *changed) {
    if (key == index) {
        return true;
    }
    // The sought key is a text: the first test that tells two texts apart
    // comes first, since one-byte hashes make long probe runs.
    if (index_text_hash != 0) {
        size_t h = map_text_hash(key);
        if (h != 0) {
            // Distinct interned strings differ.
            if (h != index_text_hash || (vx_obj_is_qstr(key) && vx_obj_is_qstr(index))) {
                return false;
            }
            // Two texts of one hash: their bytes decide.
            return map_texts_equal(key, index);
        }
        return map_key_equal_general(m, key, index, changed);
    }
    // Distinct small integers never compare equal.
    if (vx_obj_is_small_int(key) && vx_obj_is_small_int(index)) {
        return false;
    }
    if (vx_obj_is_type(index, &vx_type_tuple) && vx_obj_is_type(key, &vx_type_tuple)) {
        map_tuple_order_t order = map_tuples_equal(key, index);
        if (order != MAP_TUPLES_UNDECIDED) {
            return order == MAP_TUPLES_EQUAL;
        }
    }
    return map_key_equal_general(m, key, index, changed);
}

// Probes a hashed map for index (of the given hash) from its home slot.
// words_only: every key is interned and so is index, or no key can equal it
// (see above): word comparison decides and no user code runs. Otherwise a
// comparison may run user code that changes the map; the probe then starts
// afresh.
template <bool words_only>
static VX_ALWAYS_INLINE vx_map_elem_t *map_probe(vx_map_t *map, vx_obj_t index, vx_map_lookup_kind_t lookup_kind,
                                                 size_t hash, uint8_t *slot, bool watched) {
    // Hashing a str record has filled in its hash, so this reads it.
    size_t text_hash = words_only ? 0 : map_text_hash(index);
    bool changed = false;
    for (;;) {
        // (Also when a user __hash__ or __eq__ has just emptied the map.)
        if (map->alloc == 0) {
            if (lookup_kind != VX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                return nullptr;
            }
            vx_map_rehash(map, watched);
        }
        size_t pos = hash % map->alloc;
        size_t start_pos = pos;
        vx_map_elem_t *avail_slot = nullptr;
        for (;;) {
            vx_map_elem_t *slot_elem = &map->table[pos];
            if (slot_elem->key == VX_OBJ_NULL) {
                // Empty slot: the key is not present.
                if (lookup_kind == VX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    if (watched) {
                        vx_name_cache_note_change(map);
                    }
                    if (avail_slot == nullptr) {
                        avail_slot = slot_elem;
                    }
                    map->used++;
                    avail_slot->key = index;
                    avail_slot->value = VX_OBJ_NULL;
                    if (!vx_obj_is_qstr(index)) {
                        map->all_keys_are_qstrs = 0;
                    }
                    return avail_slot;
                }
                return nullptr;
            } else if (slot_elem->key == VX_OBJ_SENTINEL) {
                if (avail_slot == nullptr) {
                    avail_slot = slot_elem;
                }
            } else if (slot_elem->key == index ||
                       (!words_only && map_key_equal(map, slot_elem->key, index, text_hash, &changed))) {
                if (!words_only && VX_UNLIKELY(changed)) {
                    changed = false;
                    break; // probe the changed map afresh
                }
                if (lookup_kind == VX_MAP_LOOKUP_REMOVE_IF_FOUND) {
                    map->used--;
                    if (map->table[(pos + 1) % map->alloc].key == VX_OBJ_NULL) {
                        slot_elem->key = VX_OBJ_NULL;
                    } else {
                        slot_elem->key = VX_OBJ_SENTINEL;
                    }
                    // The value stays in the slot for the caller to read.
                }
                *slot = (uint8_t)pos;
                return slot_elem;
            }

            if (++pos == map->alloc) {
                pos = 0;
            }
            if (pos == start_pos) {
                // Searched the whole table.
                if (lookup_kind == VX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    if (avail_slot != nullptr) {
                        if (watched) {
                            vx_name_cache_note_change(map);
                        }
                        map->used++;
                        avail_slot->key = index;
                        avail_slot->value = VX_OBJ_NULL;
                        if (!vx_obj_is_qstr(index)) {
                            map->all_keys_are_qstrs = 0;
                        }
                        return avail_slot;
                    }
                    vx_map_rehash(map, watched);
                    break;
                }
                return nullptr;
            }
        }
    }
}

vx_map_elem_t *vx_map_lookup(vx_map_t *map, vx_obj_t index, vx_map_lookup_kind_t lookup_kind) {
    // Repeated lookups of one key usually hit the cached position at once.
    if (lookup_kind != VX_MAP_LOOKUP_REMOVE_IF_FOUND) {
        vx_map_elem_t *elem = vx_map_cached_slot(map, index);
        if (elem != nullptr) {
            return elem;
        }
    }
    return map_lookup_search(map, index, lookup_kind, true);
}

vx_map_elem_t *vx_map_lookup_instance(vx_map_t *map, vx_obj_t index, vx_map_lookup_kind_t lookup_kind) {
    if (lookup_kind != VX_MAP_LOOKUP_REMOVE_IF_FOUND) {
        vx_map_elem_t *elem = vx_map_cached_slot(map, index);
        if (elem != nullptr) {
            return elem;
        }
    }
    return map_lookup_search(map, index, lookup_kind, false);
}

// A hashed-map lookup of a str record key (text made afresh: split words,
// keys read from a file). Such a key is a new record each time, so the
// position cache keyed by the word never hits; and with one-byte hashes a
// map of a few hundred text keys has probe runs of a hundred slots and more.
// So the slot where a text was last found is kept by a class of its hash,
// length and last byte, and tried first: a hit is a live key of the same
// text (the position may be from any map, so it is only a guess, checked).
static vx_map_elem_t *map_lookup_text(vx_map_t *map, vx_obj_t index, vx_map_lookup_kind_t lookup_kind, uint8_t *slot,
                                      bool watched, bool compare_only_ptrs) {
    const vx_obj_str_t *s = VX_OBJ_TO_PTR<const vx_obj_str_t>(index);
    size_t hash = s->hash;
    uint32_t last = s->len ? s->data[s->len - 1] : 0;
    uint32_t cls = ((uint32_t)hash | (uint32_t)(s->len & 0xff) << 8 | last << 16) * 0x9e3779b1u;
    static_assert(VX_MAP_TEXT_CACHE_SIZE == 1 << 9, "the class is 9 bits");
    uint16_t *text_slot = &VX_STATE_VM(map_text_cache)[cls >> (32 - 9)];
    if (lookup_kind != VX_MAP_LOOKUP_REMOVE_IF_FOUND) {
        size_t pos = *text_slot;
        if (pos < map->alloc) {
            vx_map_elem_t *elem = &map->table[pos];
            vx_obj_t key = elem->key;
            if (key != VX_OBJ_NULL && key != VX_OBJ_SENTINEL && map_text_hash(key) == hash &&
                map_texts_equal(key, index)) {
                return elem;
            }
        }
    }
    vx_map_elem_t *elem = compare_only_ptrs ? map_probe<true>(map, index, lookup_kind, hash, slot, watched)
                                            : map_probe<false>(map, index, lookup_kind, hash, slot, watched);
    if (elem != nullptr && lookup_kind != VX_MAP_LOOKUP_REMOVE_IF_FOUND) {
        *text_slot = (uint16_t)(elem - map->table);
    }
    return elem;
}

// The lookup past the position cache. Before a key is added, a map that may
// be watched (`watched`) tells the name cache.
static vx_map_elem_t *map_lookup_search(vx_map_t *map, vx_obj_t index, vx_map_lookup_kind_t lookup_kind,
    bool watched) {
    uint8_t *slot = vx_map_cache_byte(index);

    // When every key is interned, word comparison decides, unless the sought
    // key is a str record (which may equal an interned key).
    bool compare_only_ptrs = map->all_keys_are_qstrs;
    if (compare_only_ptrs) {
        if (vx_obj_is_qstr(index)) {
            // Word comparison.
        } else if (vx_obj_is_type(index, &vx_type_str)) {
            compare_only_ptrs = false;
        } else if (lookup_kind != VX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
    }

    if (map->is_ordered) {
        size_t text_hash = compare_only_ptrs ? 0 : map_text_hash(index);
        bool changed = false;
    scan_again:
        for (vx_map_elem_t *elem = &map->table[0], *top = &map->table[map->used]; elem < top; elem++) {
            if (elem->key == index || (!compare_only_ptrs && map_key_equal(map, elem->key, index, text_hash, &changed))) {
                if (VX_UNLIKELY(changed)) {
                    changed = false;
                    goto scan_again;
                }
                if (VX_UNLIKELY(lookup_kind == VX_MAP_LOOKUP_REMOVE_IF_FOUND)) {
                    // Close the gap; the removed pair sits just past the new end.
                    vx_obj_t value = elem->value;
                    --map->used;
                    memmove(elem, elem + 1, (top - elem - 1) * sizeof(*elem));
                    elem = &map->table[map->used];
                    elem->key = VX_OBJ_NULL;
                    elem->value = value;
                }
                *slot = (uint8_t)(elem - &map->table[0]);
                return elem;
            }
        }
        if (VX_LIKELY(lookup_kind != VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
            return nullptr;
        }
        if (watched) {
            vx_name_cache_note_change(map);
        }
        if (map->used == map->alloc) {
            map->table = m_renew(vx_map_elem_t, map->table, map->alloc, map->alloc + 4);
            memset(map->table + map->alloc, 0, 4 * sizeof(vx_map_elem_t));
            map->alloc += 4;
        }
        vx_map_elem_t *elem = map->table + map->used;
        map->used++;
        elem->key = index;
        elem->value = VX_OBJ_NULL;
        if (!vx_obj_is_qstr(index)) {
            map->all_keys_are_qstrs = 0;
        }
        return elem;
    }

    if (map->alloc == 0 && lookup_kind != VX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }

    size_t hash;
    if (vx_obj_is_qstr(index)) {
        hash = qstr_hash(VX_OBJ_QSTR_VALUE(index));
    } else if (vx_obj_is_type(index, &vx_type_str) && VX_OBJ_TO_PTR<vx_obj_str_t>(index)->hash != 0) {
        return map_lookup_text(map, index, lookup_kind, slot, watched, compare_only_ptrs);
    } else {
        hash = (size_t)VX_OBJ_SMALL_INT_VALUE(vx_unary_op(VX_UNARY_OP_HASH, index));
    }
    if (compare_only_ptrs) {
        return map_probe<true>(map, index, lookup_kind, hash, slot, watched);
    }
    return map_probe<false>(map, index, lookup_kind, hash, slot, watched);
}

// ---- Sets ------------------------------------------------------------------------

void vx_set_init(vx_set_t *set, size_t n) {
    set->alloc = n;
    set->used = 0;
    set->table = n ? m_new0(vx_obj_t, set->alloc) : nullptr;
}

static void vx_set_rehash(vx_set_t *set) {
    size_t old_alloc = set->alloc;
    vx_obj_t *old_table = set->table;
    size_t new_alloc = get_hash_alloc_greater_or_equal_to(set->alloc + 1);
    vx_obj_t *new_table = m_new0(vx_obj_t, new_alloc);
    set->alloc = new_alloc;
    set->used = 0;
    set->table = new_table;
    for (size_t i = 0; i < old_alloc; i++) {
        if (old_table[i] != VX_OBJ_NULL && old_table[i] != VX_OBJ_SENTINEL) {
            vx_set_lookup(set, old_table[i], VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    m_del(vx_obj_t, old_table, old_alloc);
}

// The probe for a small integer while the slots it passes hold only small
// integers and markers: there, a slot matches only as the same word, and no
// user code can run. Returns 1 when found (at *at), 0 when absent (*at the
// slot an add takes: the first deleted one passed, else the empty one that
// ended the probe; alloc when the table is full without a deleted slot), or
// -1 at the first slot of another kind (a float or True may equal it): the
// general probe decides then. Sets that were once full keep no empty slot to
// end a probe (removals leave deleted ones), so misses there walk the whole
// table; this walk is the cheap one.
static int set_probe_small_int(const vx_set_t *set, vx_obj_t index, size_t *at) {
    size_t alloc = set->alloc;
    const vx_obj_t *table = set->table;
    size_t pos = (size_t)VX_OBJ_SMALL_INT_VALUE(index) % alloc;
    size_t avail = alloc;
    for (size_t n = alloc; n > 0; n--) {
        vx_obj_t elem = table[pos];
        if (elem == index) {
            *at = pos;
            return 1;
        }
        if (!vx_obj_is_small_int(elem)) {
            if (elem == VX_OBJ_NULL) {
                *at = avail != alloc ? avail : pos;
                return 0;
            }
            if (elem != VX_OBJ_SENTINEL) {
                return -1;
            }
            if (avail == alloc) {
                avail = pos;
            }
        }
        if (++pos == alloc) {
            pos = 0;
        }
    }
    *at = avail;
    return 0;
}

vx_obj_t vx_set_lookup(vx_set_t *set, vx_obj_t index, vx_map_lookup_kind_t lookup_kind) {
    // Bit 0 of the kind adds, bit 1 removes (3 toggles membership).
    bool add = lookup_kind & VX_MAP_LOOKUP_ADD_IF_NOT_FOUND;
    bool remove = lookup_kind & VX_MAP_LOOKUP_REMOVE_IF_FOUND;
    if (set->alloc == 0 && !add) {
        return VX_OBJ_NULL;
    }
    if (vx_obj_is_small_int(index) && set->alloc != 0) {
        size_t at;
        int found = set_probe_small_int(set, index, &at);
        if (found > 0) {
            if (remove) {
                set->used--;
                set->table[at] = set->table[(at + 1) % set->alloc] == VX_OBJ_NULL ? VX_OBJ_NULL : VX_OBJ_SENTINEL;
            }
            return index;
        }
        if (found == 0) {
            if (!add) {
                return VX_OBJ_NULL;
            }
            if (at != set->alloc) {
                set->used++;
                set->table[at] = index;
                return index;
            }
            // Full: the general probe grows the table.
        }
    }
    size_t hash = (size_t)VX_OBJ_SMALL_INT_VALUE(vx_unary_op(VX_UNARY_OP_HASH, index));
    size_t text_hash = map_text_hash(index);
    bool changed = false;
    for (;;) {
        // (Also when a user __hash__ or __eq__ has just emptied the set.)
        if (set->alloc == 0) {
            if (!add) {
                return VX_OBJ_NULL;
            }
            vx_set_rehash(set);
        }
        size_t pos = hash % set->alloc;
        size_t start_pos = pos;
        vx_obj_t *avail_slot = nullptr;
        for (;;) {
            vx_obj_t elem = set->table[pos];
            if (elem == VX_OBJ_NULL) {
                if (add) {
                    if (avail_slot == nullptr) {
                        avail_slot = &set->table[pos];
                    }
                    set->used++;
                    *avail_slot = index;
                    return index;
                }
                return VX_OBJ_NULL;
            } else if (elem == VX_OBJ_SENTINEL) {
                if (avail_slot == nullptr) {
                    avail_slot = &set->table[pos];
                }
            } else if (map_key_equal(set, elem, index, text_hash, &changed)) {
                if (VX_UNLIKELY(changed)) {
                    changed = false;
                    break; // probe the changed set afresh
                }
                if (remove) {
                    set->used--;
                    if (set->table[(pos + 1) % set->alloc] == VX_OBJ_NULL) {
                        set->table[pos] = VX_OBJ_NULL;
                    } else {
                        set->table[pos] = VX_OBJ_SENTINEL;
                    }
                }
                return elem;
            }
            if (++pos == set->alloc) {
                pos = 0;
            }
            if (pos == start_pos) {
                if (add) {
                    if (avail_slot != nullptr) {
                        set->used++;
                        *avail_slot = index;
                        return index;
                    }
                    vx_set_rehash(set);
                    break;
                }
                return VX_OBJ_NULL;
            }
        }
    }
}

vx_obj_t vx_set_remove_first(vx_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; pos++) {
        if (vx_set_slot_is_filled(set, pos)) {
            vx_obj_t elem = set->table[pos];
            set->used--;
            if (set->table[(pos + 1) % set->alloc] == VX_OBJ_NULL) {
                set->table[pos] = VX_OBJ_NULL;
            } else {
                set->table[pos] = VX_OBJ_SENTINEL;
            }
            return elem;
        }
    }
    return VX_OBJ_NULL;
}

void vx_set_clear(vx_set_t *set) {
    m_del(vx_obj_t, set->table, set->alloc);
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}
