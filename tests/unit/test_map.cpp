// Hash maps, ordered maps and sets.
#include <vector>

#include "tests/unit/test_support.h"

// Tests the hash table, its ordered form and the set directly, without going through dict or set
// objects. One lookup function finds, inserts or removes according to its mode and, for maps,
// returns the slot, through which the caller writes the value. The tests also read table, alloc
// and used, so they depend on slot positions and growth sizes as well as on lookup results.
class Map : public VmTest {};

static vx_obj_t I(vx_int_t v) {
    return VX_OBJ_NEW_SMALL_INT(v);
}

TEST_F(Map, GrowthFollowsTheSizeList) {
    vx_map_t map;
    vx_map_init(&map, 2);
    std::vector<size_t> seen;
    for (int k = 0; k < 40; k++) {
        // An insertion returns a slot whose value the caller must fill. It is written at once
        // because a later insertion may rebuild the table and move the entry.
        vx_map_lookup(&map, I(k), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k * 10);
        if (seen.empty() || seen.back() != map.alloc) {
            seen.push_back(map.alloc);
        }
    }
    // Growth follows this list rather than doubling. 37 slots cannot hold 40 keys, so the run ends
    // at 47.
    std::vector<size_t> want = {2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47};
    EXPECT_EQ(seen, want);
    for (int k = 0; k < 40; k++) {
        ASSERT_EQ(vx_map_lookup(&map, I(k), VX_MAP_LOOKUP)->value, I(k * 10));
    }
    EXPECT_EQ(map.used, 40u);
    // The integer keys have cleared this flag.
    EXPECT_FALSE(map.all_keys_are_qstrs);
}

TEST_F(Map, RemoveAndReAddReusesTheDeletedSlot) {
    vx_map_t map;
    vx_map_init(&map, 17);
    // Keys 0, 17 and 34 collide at slot 0.
    for (int k : {0, 17, 34}) {
        vx_map_lookup(&map, I(k), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k);
    }
    // The returned slot still holds the old value, which is how the caller learns what was
    // removed.
    vx_map_elem_t *removed = vx_map_lookup(&map, I(0), VX_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->value, I(0));
    // The sentinel marks a deleted slot. A null here would end the probe at slot 0, and 17 and 34
    // in the following slots could no longer be found.
    EXPECT_EQ(map.table[0].key, VX_OBJ_SENTINEL);
    // Keys past the deleted slot are still found.
    EXPECT_NE(vx_map_lookup(&map, I(34), VX_MAP_LOOKUP), nullptr);
    EXPECT_EQ(vx_map_lookup(&map, I(0), VX_MAP_LOOKUP), nullptr);
    // 51 is 3 * 17, so it starts at slot 0 too. The probe must first establish that the key is
    // absent and only then take the deleted slot it passed.
    vx_map_elem_t *again = vx_map_lookup(&map, I(51), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(again, &map.table[0]);
    EXPECT_EQ(map.used, 3u);
    // Removing the last of a chain turns its slot back to empty.
    vx_map_lookup(&map, I(34), VX_MAP_LOOKUP_REMOVE_IF_FOUND);
    // Slot 3 is empty, so no chain runs on through slot 2 and it needs no deletion marker.
    EXPECT_EQ(map.table[2].key, VX_OBJ_NULL);
}

TEST_F(Map, OrderedMapKeepsInsertionOrderAcrossRemovals) {
    vx_map_t map;
    vx_map_init(&map, 0);
    // Set before the first insertion, because the ordered form lays out its table differently.
    map.is_ordered = 1;
    for (int k : {5, 3, 9, 1, 7}) {
        vx_map_lookup(&map, I(k), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(k * 2);
    }
    EXPECT_EQ(map.alloc, 8u); // grows by 4 at a time
    // 9 sits at index 2; 1 and 7 move down to close the gap.
    vx_map_elem_t *removed = vx_map_lookup(&map, I(9), VX_MAP_LOOKUP_REMOVE_IF_FOUND);
    // The removed pair sits just past the new end, value intact.
    EXPECT_EQ(removed, &map.table[4]);
    EXPECT_EQ(removed->key, VX_OBJ_NULL);
    EXPECT_EQ(removed->value, I(18));
    std::vector<vx_int_t> order;
    // Live entries fill the first used places without gaps, so no slot needs a test for being
    // empty.
    for (size_t i = 0; i < map.used; i++) {
        order.push_back(VX_OBJ_SMALL_INT_VALUE(map.table[i].key));
    }
    EXPECT_EQ(order, (std::vector<vx_int_t>{5, 3, 1, 7}));
    EXPECT_EQ(vx_map_lookup(&map, I(7), VX_MAP_LOOKUP)->value, I(14));
}

TEST_F(Map, InternedKeyMapsCompareWords) {
    vx_map_t map;
    vx_map_init(&map, 0);
    vx_map_lookup(&map, VX_OBJ_NEW_QSTR(VX_QSTR_append), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
    vx_map_lookup(&map, VX_OBJ_NEW_QSTR(VX_QSTR_extend), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(2);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // A list key would raise if hashed: an all-interned map never hashes it.
    EXPECT_EQ(vx_map_lookup(&map, vx_obj_new_list(0, nullptr), VX_MAP_LOOKUP), nullptr);
    // An integer cannot equal an interned string, so the search must fail without disturbing the
    // map.
    EXPECT_EQ(vx_map_lookup(&map, I(1), VX_MAP_LOOKUP), nullptr);
    // A heap str equal to an interned key finds it.
    vx_obj_t s = vx_obj_new_str_copy(&vx_type_str, reinterpret_cast<const byte *>("extend"), 6);
    // The handle differs from the stored key, so this match has to go through the contents.
    ASSERT_NE(vx_map_lookup(&map, s, VX_MAP_LOOKUP), nullptr);
    EXPECT_EQ(vx_map_lookup(&map, s, VX_MAP_LOOKUP)->value, I(2));
}

TEST_F(Map, LookupCacheIsOnlyAHint) {
    vx_map_t a, b;
    vx_map_init(&a, 0);
    vx_map_init(&b, 0);
    vx_obj_t k = VX_OBJ_NEW_QSTR(VX_QSTR_keys);
    vx_map_lookup(&a, k, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
    // The extra keys give this map a larger table than the other, so one key can sit at different
    // positions in the two.
    for (int i = 0; i < 30; i++) {
        vx_map_lookup(&b, I(i), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(i);
    }
    vx_map_lookup(&b, k, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(2);
    // Alternating between the maps means a position remembered from one is tried on the other, and
    // must be checked before it is believed.
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(vx_map_lookup(&a, k, VX_MAP_LOOKUP)->value, I(1));
        EXPECT_EQ(vx_map_lookup(&b, k, VX_MAP_LOOKUP)->value, I(2));
    }
    vx_map_lookup(&b, k, VX_MAP_LOOKUP_REMOVE_IF_FOUND);
    // A remembered position must not bring back a removed key.
    EXPECT_EQ(vx_map_lookup(&b, k, VX_MAP_LOOKUP), nullptr);
}

TEST_F(Map, UnhashableKeyLeavesTheMapAlone) {
    vx_map_t map;
    vx_map_init(&map, 4);
    // The integer key makes this a mixed map, so the list key below has to be hashed.
    vx_map_lookup(&map, I(1), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(1);
    vx_obj_t exc = catch_raise([&] { vx_map_lookup(&map, vx_obj_new_list(0, nullptr), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND); });
    EXPECT_EQ(exception_text(exc), "TypeError: unsupported type for __hash__: 'list'");
    EXPECT_EQ(map.used, 1u);
}

TEST_F(Map, SetToggleKindAndRemoveFirst) {
    vx_set_t set;
    vx_set_init(&set, 0);
    EXPECT_EQ(vx_set_lookup(&set, I(4), VX_MAP_LOOKUP), VX_OBJ_NULL);
    // Toggling returns the element whether it was added or removed; the used count tells the two
    // apart.
    EXPECT_EQ(vx_set_lookup(&set, I(4), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(4));
    EXPECT_EQ(set.used, 1u);
    EXPECT_EQ(vx_set_lookup(&set, I(4), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(4));
    EXPECT_EQ(set.used, 0u);
    for (int i = 0; i < 10; i++) {
        vx_set_lookup(&set, I(i), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    // Equal keys of different kinds are one element.
    vx_set_lookup(&set, vx_const_true, VX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // True equals 1, which is already present, so the count stays at 10.
    EXPECT_EQ(set.used, 10u);
    int n = 0;
    // Null is the signal that the set is empty.
    while (vx_set_remove_first(&set) != VX_OBJ_NULL) {
        n++;
    }
    EXPECT_EQ(n, 10);
    EXPECT_EQ(set.used, 0u);
}
