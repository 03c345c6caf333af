// The collected heap: block accounting, marking, finalisers and area growth.
#include <vector>

#include "tests/unit/test_support.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/runtime.h"

class Gc : public VmTest {};

// Marks from the given roots only (no machine-stack scan), so that what
// survives is exactly what the roots reach.
static void collect_from(std::vector<void *> roots) {
    gc_collect_start();
    gc_collect_root(roots.data(), roots.size());
    gc_collect_end();
}

static size_t count_areas() {
    size_t n = 0;
    for (vx_state_mem_area_t *a = &VX_STATE_MEM(area); a != nullptr; a = a->next) {
        n++;
    }
    return n;
}

TEST_F(Gc, ZeroBytesIsNoAllocationAndNoError) {
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
    EXPECT_EQ(m_malloc(0), nullptr);
}

TEST_F(Gc, SeventeenBytesTakeTwoBlocks) {
    gc_info_t before, after;
    gc_info(&before);
    void *p = gc_alloc(17, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gc_nbytes(p), 32u);
    gc_info(&after);
    EXPECT_EQ(after.used - before.used, 32u);
    // Interior pointers and tails are not allocations.
    EXPECT_EQ(gc_nbytes(static_cast<char *>(p) + 16), 0u);
    gc_free(static_cast<char *>(p) + 16); // ignored
    EXPECT_EQ(gc_nbytes(p), 32u);
    gc_free(p);
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
}

TEST_F(Gc, AllocationIsZeroFilledAndReallocKeepsContents) {
    byte *p = static_cast<byte *>(gc_alloc(40, 0));
    for (int i = 0; i < 48; i++) {
        ASSERT_EQ(p[i], 0);
        p[i] = (byte)i;
    }
    byte *q = static_cast<byte *>(gc_realloc(p, 200, true));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 48; i++) {
        ASSERT_EQ(q[i], (byte)i);
    }
    for (int i = 48; i < 208; i++) {
        ASSERT_EQ(q[i], 0);
    }
    // Shrinking keeps the address; growing without moving fails when blocked.
    EXPECT_EQ(gc_realloc(q, 20, false), q);
    void *blocker = gc_alloc(16, 0);
    (void)blocker;
    if (static_cast<byte *>(blocker) == q + 32) {
        EXPECT_EQ(gc_realloc(q, 64, false), nullptr);
    }
}

// Growing in place takes exactly the free blocks that follow (counted a
// table byte at a time over long runs), and only when there are enough:
// runs of every length against the room after them, from short to longer
// than a table byte of four.
TEST_F(Gc, ReallocGrowsInPlaceExactlyIntoTheFreeBlocksAfter) {
    VX_STATE_MEM(gc_auto_collect_enabled) = 0;
    for (size_t len : {1u, 3u, 4u, 5u, 9u, 17u}) {
        for (size_t room : {0u, 1u, 4u, 7u, 12u}) {
            // A run of len blocks, room free blocks after it, then a wall.
            byte *p = static_cast<byte *>(gc_alloc(16 * len, 0));
            byte *gap = room ? static_cast<byte *>(gc_alloc(16 * room, 0)) : nullptr;
            byte *wall = static_cast<byte *>(gc_alloc(16, 0));
            ASSERT_NE(p, nullptr);
            ASSERT_NE(wall, nullptr);
            if ((gap != nullptr && gap != p + 16 * len) || wall != p + 16 * (len + room)) {
                continue;  // not laid out side by side here
            }
            memset(p, 0x5a, 16 * len);
            gc_free(gap);
            for (size_t grow = 1; grow <= room + 1; grow++) {
                void *q = gc_realloc(p, 16 * (len + grow), false);
                if (grow <= room) {
                    ASSERT_EQ(q, p) << len << " " << room << " " << grow;
                    ASSERT_EQ(gc_nbytes(p), 16 * (len + grow));
                    ASSERT_EQ(p[16 * (len + grow) - 1], 0);  // the new part is zeroed
                    ASSERT_EQ(p[16 * len - 1], 0x5a);
                    ASSERT_EQ(gc_realloc(p, 16 * len, false), p);  // and back
                } else {
                    ASSERT_EQ(q, nullptr) << len << " " << room;
                }
            }
            ASSERT_EQ(gc_nbytes(p), 16 * len);
            ASSERT_EQ(gc_nbytes(wall), 16u);
            gc_free(p);
            gc_free(wall);
        }
    }
    VX_STATE_MEM(gc_auto_collect_enabled) = 1;
}

TEST_F(Gc, OnlyPointersToHeadsKeepBlocksAlive) {
    void *a = gc_alloc(64, 0);
    void *b = gc_alloc(64, 0);
    void *interior = static_cast<char *>(b) + 16;
    collect_from({a, interior});
    EXPECT_EQ(gc_nbytes(a), 64u);
    EXPECT_EQ(gc_nbytes(b), 0u); // reclaimed: only an interior pointer pointed at it
}

TEST_F(Gc, UnscannedBlocksHoldNothingAlive) {
    void **bytes_only = static_cast<void **>(gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT));
    void **scanned = static_cast<void **>(gc_alloc(16, 0));
    void *child1 = gc_alloc(16, 0);
    void *child2 = gc_alloc(16, 0);
    bytes_only[0] = child1;
    scanned[0] = child2;
    collect_from({bytes_only, scanned});
    EXPECT_EQ(gc_nbytes(child1), 0u);
    EXPECT_EQ(gc_nbytes(child2), 16u);
}

TEST_F(Gc, WideTreesSurviveThroughTheOverflowRescan) {
    // A node with 200 children, each the head of a chain of 50 nested nodes:
    // the 64-entry mark stack overflows and the rescan must find the rest.
    const int width = 200, depth = 50;
    void **root = static_cast<void **>(gc_alloc(width * sizeof(void *), 0));
    for (int i = 0; i < width; i++) {
        void *head = nullptr;
        for (int d = 0; d < depth; d++) {
            void **node = static_cast<void **>(gc_alloc(2 * sizeof(void *), 0));
            node[0] = head;
            node[1] = reinterpret_cast<void *>((uintptr_t)(i * 1000 + d) << 4 | 1);
            head = node;
        }
        root[i] = head;
    }
    gc_collect_start();
    void *r = root;
    gc_collect_root(&r, 1);
    EXPECT_TRUE(VX_STATE_MEM(gc_stack_overflow));
    gc_collect_end();
    for (int i = 0; i < width; i++) {
        void **node = static_cast<void **>(root[i]);
        for (int d = depth - 1; d >= 0; d--) {
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(gc_nbytes(node), 16u);
            ASSERT_EQ((uintptr_t)node[1], (uintptr_t)(i * 1000 + d) << 4 | 1);
            node = static_cast<void **>(node[0]);
        }
    }
}

// Random graphs of wide nodes linked in every address order, over two
// areas: the mark stack overflows while walking and again while rescanning,
// dropping blocks below where the rescan has got to. Exactly the nodes the
// roots reach survive.
TEST_F(Gc, RandomWideGraphsSurviveThroughRepeatedRescans) {
    uint32_t seed = 5;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // A second area, so that the graph spans both.
    void *filler = gc_alloc(48 * 1024, 0);
    ASSERT_NE(filler, nullptr);
    void *second = gc_alloc(40 * 1024, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_GE(count_areas(), 2u);
    gc_free(filler);
    gc_free(second);
    // The nodes are held only here, out of the collector's sight: no
    // collection may run while they are made.
    VX_STATE_MEM(gc_auto_collect_enabled) = 0;
    for (int round = 0; round < 4; round++) {
        const size_t count = 600;
        std::vector<void **> nodes(count);
        std::vector<size_t> widths(count);
        for (size_t i = 0; i < count; i++) {
            // Two blocks at least, so none is walked in place.
            widths[i] = 5 + rnd(round % 2 ? 12 : 90);
            nodes[i] = static_cast<void **>(gc_alloc(widths[i] * sizeof(void *), 0));
            ASSERT_NE(nodes[i], nullptr);
        }
        std::vector<std::vector<size_t>> links(count);
        for (size_t i = 0; i < count; i++) {
            for (size_t w = 0; w < widths[i]; w++) {
                if (rnd(3) == 0) {
                    size_t j = rnd(count);
                    links[i].push_back(j);
                    nodes[i][w] = nodes[j];
                } else {
                    nodes[i][w] = reinterpret_cast<void *>((uintptr_t)(2 * w + 1));
                }
            }
        }
        std::vector<void *> roots;
        std::vector<bool> reached(count, false);
        std::vector<size_t> todo;
        for (int r = 0; r < 3; r++) {
            size_t j = rnd(count);
            roots.push_back(nodes[j]);
            todo.push_back(j);
        }
        while (!todo.empty()) {
            size_t j = todo.back();
            todo.pop_back();
            if (reached[j]) {
                continue;
            }
            reached[j] = true;
            for (size_t k : links[j]) {
                todo.push_back(k);
            }
        }
        collect_from(roots);
        size_t kept = 0;
        for (size_t i = 0; i < count; i++) {
            ASSERT_EQ(gc_nbytes(nodes[i]) != 0, reached[i]) << "round " << round << " node " << i;
            kept += reached[i];
        }
        EXPECT_GT(kept, 64u);
        collect_from({});
    }
    VX_STATE_MEM(gc_auto_collect_enabled) = 1;
}

// A native type whose __del__ counts its calls.
static int del_calls = 0;
static vx_obj_t counting_del(vx_obj_t self) {
    del_calls++;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(counting_del_obj, counting_del);
static vx_obj_t raising_del(vx_obj_t self) {
    del_calls++;
    vx_raise_ValueError(nullptr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(raising_del_obj, raising_del);
static const vx_rom_map_elem_t counting_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&counting_del_obj)},
};
static VX_DEFINE_CONST_DICT(counting_locals, counting_locals_table);
static const vx_rom_map_elem_t raising_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&raising_del_obj)},
};
static VX_DEFINE_CONST_DICT(raising_locals, raising_locals_table);
VX_DEFINE_CONST_OBJ_TYPE(test_type_counting_del, VX_QSTR_object, 0, vx_slot_locals_dict(&counting_locals));
VX_DEFINE_CONST_OBJ_TYPE(test_type_raising_del, VX_QSTR_object, 0, vx_slot_locals_dict(&raising_locals));

TEST_F(Gc, FinalisersRunExactlyOnce) {
    del_calls = 0;
    vx_obj_base_t *kept = vx_obj_malloc_with_finaliser(vx_obj_base_t, &test_type_counting_del);
    vx_obj_malloc_with_finaliser(vx_obj_base_t, &test_type_counting_del);
    collect_from({kept});
    EXPECT_EQ(del_calls, 1);
    collect_from({kept});
    EXPECT_EQ(del_calls, 1);
    collect_from({});
    EXPECT_EQ(del_calls, 2);
    collect_from({});
    EXPECT_EQ(del_calls, 2);
    // At teardown every pending finaliser runs.
    vx_obj_malloc_with_finaliser(vx_obj_base_t, &test_type_counting_del);
    gc_sweep_all();
    EXPECT_EQ(del_calls, 3);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
}

TEST_F(Gc, ExceptionInAFinaliserIsPrintedAndCollectionCompletes) {
    del_calls = 0;
    vx_obj_malloc_with_finaliser(vx_obj_base_t, &test_type_raising_del);
    vx_obj_malloc_with_finaliser(vx_obj_base_t, &test_type_raising_del);
    void *other = gc_alloc(32, 0);
    test_console.clear();
    collect_from({});
    EXPECT_EQ(del_calls, 2);
    EXPECT_EQ(gc_nbytes(other), 0u);
    EXPECT_NE(test_console.find("ValueError"), std::string::npos) << test_console;
    // Allocation during a collection is refused: the heap is locked.
    EXPECT_FALSE(gc_is_locked());
}

TEST_F(Gc, HeapGrowsIntoANewAreaAndGivesItBack) {
    size_t port_before = host_port_heap_used();
    std::vector<void *> live;
    // Fill well past the first area (the vector is not a root: no collecting).
    VX_STATE_MEM(gc_auto_collect_enabled) = 0;
    for (int i = 0; i < 200; i++) {
        void *p = gc_alloc(1024, 0);
        ASSERT_NE(p, nullptr);
        live.push_back(p);
    }
    VX_STATE_MEM(gc_auto_collect_enabled) = 1;
    EXPECT_GE(count_areas(), 2u);
    EXPECT_GT(host_port_heap_used(), port_before);
    // Keep a few blocks of the first area only; the added areas empty out.
    collect_from({live[0], live[1]});
    EXPECT_EQ(count_areas(), 1u);
    EXPECT_EQ(host_port_heap_used(), port_before);
    EXPECT_EQ(gc_nbytes(live[0]), 1024u);
}

TEST_F(Gc, DisabledCollectionGrowsThenFailsWithMemoryError) {
    VX_STATE_MEM(gc_auto_collect_enabled) = 0;
    gc_info_t info;
    gc_info(&info);
    // mem_free counts what the port heap could still lend.
    EXPECT_GT(info.free + info.max_new_split, 1024u * 1024u);
    size_t total = 0;
    vx_obj_t exc = catch_raise([&] {
        for (;;) {
            m_malloc(8192);
            total += 8192;
        }
    });
    EXPECT_NE(exc, VX_OBJ_NULL);
    EXPECT_EQ(exception_text(exc), "MemoryError: memory allocation failed, allocating 8192 bytes");
    // It grew well past the 64 KiB first area without collecting.
    EXPECT_GT(total, 512u * 1024u);
    EXPECT_GE(count_areas(), 3u);
    VX_STATE_MEM(gc_auto_collect_enabled) = 1;
}

TEST_F(Gc, FailureMessages) {
    vx_obj_t exc = catch_raise([] { m_malloc(64 * 1024 * 1024); });
    EXPECT_EQ(exception_text(exc), "MemoryError: memory allocation failed, allocating 67108864 bytes");
    gc_lock();
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    exc = catch_raise([] { m_malloc(16); });
    gc_unlock();
    ASSERT_NE(exc, VX_OBJ_NULL);
    // The exception itself could not be allocated either: the emergency record
    // carries it, without a message.
    EXPECT_EQ(vx_obj_get_type(exc), &vx_type_MemoryError);
}

TEST_F(Gc, StatisticsCountAllocations) {
    gc_collect();
    gc_info_t before, after;
    gc_info(&before);
    void *a = gc_alloc(16, 0);
    void *b = gc_alloc(32, 0);
    void *c = gc_alloc(100, 0);
    gc_info(&after);
    EXPECT_EQ(after.num_1block, before.num_1block + 1);
    EXPECT_EQ(after.num_2block, before.num_2block + 1);
    EXPECT_GE(after.max_block, 7u);
    EXPECT_EQ(after.used - before.used, 16u + 32u + 112u);
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.used + after.free, after.total);
    (void)a;
    (void)b;
    (void)c;
}

TEST_F(Gc, AreaLayoutCoversTheWholeRange) {
    vx_state_mem_area_t *area = &VX_STATE_MEM(area);
    size_t T = heap_size;
    size_t A = (T - 1) * 8 / 528;
    EXPECT_EQ(area->gc_alloc_table_byte_len, A);
    EXPECT_EQ(area->gc_pool_end, static_cast<byte *>(heap) + heap_size);
    EXPECT_EQ((size_t)(area->gc_pool_end - area->gc_pool_start), 64 * A);
    EXPECT_LE(area->gc_collect_table_start + (4 * A + 7) / 8, area->gc_pool_start);
}

// The allocator's search judges sixteen blocks at a time; on any pattern of
// used and free blocks it must pick exactly the block a block-by-block
// first-fit scan from the area's start index picks.
TEST_F(Gc, SearchIsFirstFitOnAnyPattern) {
    VX_STATE_MEM(gc_auto_collect_enabled) = 0;
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    void *live[2048];
    size_t n_live = 0;
    auto reference = [&](size_t n) -> byte * {
        for (vx_state_mem_area_t *a = VX_STATE_MEM(gc_last_free_area); a != nullptr; a = a->next) {
            size_t run = 0;
            size_t blocks = a->gc_alloc_table_byte_len * 4;
            for (size_t b = a->gc_last_free_atb_index * 4; b < blocks; b++) {
                byte kind = (a->gc_alloc_table_start[b / 4] >> (2 * (b % 4))) & 3;
                run = kind == 0 ? run + 1 : 0;
                if (run >= n) {
                    return a->gc_pool_start + (b - n + 1) * 16;
                }
            }
        }
        return nullptr;  // the heap grows
    };
    size_t checked = 0;
    for (int round = 0; round < 4000; round++) {
        if (n_live > 0 && (rnd(3) == 0 || n_live == 2048)) {
            size_t k = rnd((uint32_t)n_live);
            size_t blocks = gc_nbytes(live[k]) / 16;
            if (blocks > 1 && rnd(3) == 0) {
                // Shrinking frees the tail blocks.
                ASSERT_EQ(gc_realloc(live[k], (1 + rnd((uint32_t)blocks - 1)) * 16, false), live[k]);
            } else {
                gc_free(live[k]);
                live[k] = live[--n_live];
            }
            continue;
        }
        if (round % 700 == 699) {
            // A collection frees what is no longer held (the dropped half) at once.
            VX_STATE_MEM(gc_auto_collect_enabled) = 1;
            for (size_t k = n_live / 2; k < n_live; k++) {
                live[k] = nullptr;
            }
            n_live /= 2;
            gc_collect();
            VX_STATE_MEM(gc_auto_collect_enabled) = 0;
        }
        // Mostly small requests, sometimes long runs past one table word and
        // past the longest search-start class.
        size_t n = rnd(8) == 0 ? 1 + rnd(rnd(4) == 0 ? 100 : 40) : 1 + rnd(4);
        byte *want = reference(n);
        void *p = gc_alloc(n * 16 - rnd(16), 0);
        ASSERT_NE(p, nullptr);
        if (want != nullptr) {
            ASSERT_EQ(p, (void *)want) << "round " << round << " n " << n;
            checked++;
        }
        live[n_live++] = p;
    }
    EXPECT_GT(checked, 2000u);
    for (size_t k = 0; k < n_live; k++) {
        gc_free(live[k]);
    }
    VX_STATE_MEM(gc_auto_collect_enabled) = 1;
}

// Text buffers hold bytes only: the collector is never asked to scan them,
// whether made for a vstr, grown in place or moved by growth, or handed to
// a str; allocations made to hold objects are scanned.
TEST_F(Gc, TextBuffersAreNeverScanned) {
    auto scanned = [](const void *p) {
        for (vx_state_mem_area_t *a = &VX_STATE_MEM(area); a != nullptr; a = a->next) {
            if ((const byte *)p >= a->gc_pool_start && (const byte *)p < a->gc_pool_end) {
                size_t block = ((const byte *)p - a->gc_pool_start) / 16;
                return ((a->gc_collect_table_start[block / 8] >> (block % 8)) & 1) != 0;
            }
        }
        ADD_FAILURE() << "not on the heap";
        return false;
    };
    vstr_t v;
    vstr_init(&v, 8);
    EXPECT_FALSE(scanned(v.buf));
    for (int i = 0; i < 200; i++) {
        vstr_add_strn(&v, "0123456789", 10);  // grows, in place or moved
        ASSERT_FALSE(scanned(v.buf)) << i;
    }
    vx_obj_t s = vx_obj_new_str_from_vstr(&v);
    size_t len;
    EXPECT_FALSE(scanned(vx_obj_str_data(s, &len)));
    EXPECT_EQ(len, 2000u);
    EXPECT_TRUE(scanned(VX_OBJ_TO_PTR<void>(s)));
    EXPECT_TRUE(scanned(m_malloc(32)));
}

// The emergency exception record outlives the heap. Once it held a pointer
// into the old heap (here its traceback, recorded after the heap came back),
// a fresh interpreter on a new heap must not count that stale word as a
// root: the object now at that address is garbage and is finalised.
TEST_F(Gc, AFreshInterpreterHasNoRootsIntoTheOldHeap) {
    gc_lock();
    vx_obj_t exc = vx_obj_exception_make_new(&vx_type_ValueError, 0, 0, nullptr);
    gc_unlock();
    ASSERT_EQ(exc, VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_emergency_exception_obj)));
    vx_obj_exception_add_traceback(exc, VX_QSTR_, 1, VX_QSTR_);
    void *old_traceback = VX_STATE_VM(vx_emergency_exception_obj).traceback;
    ASSERT_TRUE(gc_nbytes(old_traceback) > 0);

    // The next pass: the same memory, a new heap and interpreter.
    vx_deinit();
    gc_deinit();
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_init();
    del_calls = 0;
    vx_obj_base_t *o = vx_obj_malloc_with_finaliser(vx_obj_base_t, &test_type_counting_del);
    ASSERT_EQ((void *)o, old_traceback); // the stale word would point at it
    collect_from({});
    EXPECT_EQ(del_calls, 1);
}
