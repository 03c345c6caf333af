// The collected heap: areas of 16-byte blocks described by an allocation table
// (2 bits a block: free, head, tail, mark), a finaliser table and a collect
// table (1 bit a block each). Marking is conservative and depth-first with a
// small explicit stack; when that stack overflows, marked blocks are rescanned.
#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/safe_mode.h"

#define WORDS_PER_BLOCK ((BYTES_PER_BLOCK) / VX_BYTES_PER_WORD)
#define BLOCKS_PER_ATB (4)
#define BLOCKS_PER_FTB (8)

#define AT_FREE (0)
#define AT_HEAD (1)
#define AT_TAIL (2)
#define AT_MARK (3)

#define BLOCK_SHIFT(block) (2 * ((block) & (BLOCKS_PER_ATB - 1)))
#define ATB_GET_KIND(area, block) \
    (((area)->gc_alloc_table_start[(block) / BLOCKS_PER_ATB] >> BLOCK_SHIFT(block)) & 3)
#define ATB_ANY_TO_FREE(area, block) \
    do { (area)->gc_alloc_table_start[(block) / BLOCKS_PER_ATB] &= (~(AT_MARK << BLOCK_SHIFT(block))); } while (0)
#define ATB_FREE_TO_HEAD(area, block) \
    do { (area)->gc_alloc_table_start[(block) / BLOCKS_PER_ATB] |= (AT_HEAD << BLOCK_SHIFT(block)); } while (0)
#define ATB_FREE_TO_TAIL(area, block) \
    do { (area)->gc_alloc_table_start[(block) / BLOCKS_PER_ATB] |= (AT_TAIL << BLOCK_SHIFT(block)); } while (0)
#define ATB_HEAD_TO_MARK(area, block) \
    do { (area)->gc_alloc_table_start[(block) / BLOCKS_PER_ATB] |= (AT_MARK << BLOCK_SHIFT(block)); } while (0)
#define ATB_MARK_TO_HEAD(area, block) \
    do { (area)->gc_alloc_table_start[(block) / BLOCKS_PER_ATB] &= (~(AT_TAIL << BLOCK_SHIFT(block))); } while (0)

#define BLOCK_FROM_PTR(area, ptr) (((byte *)(ptr) - (area)->gc_pool_start) / BYTES_PER_BLOCK)
#define PTR_FROM_BLOCK(area, block) (((block) * BYTES_PER_BLOCK + (area)->gc_pool_start))

#define FTB_GET(area, block) (((area)->gc_finaliser_table_start[(block) / BLOCKS_PER_FTB] >> ((block) & 7)) & 1)
#define FTB_SET(area, block) do { (area)->gc_finaliser_table_start[(block) / BLOCKS_PER_FTB] |= (1 << ((block) & 7)); } while (0)
#define FTB_CLEAR(area, block) do { (area)->gc_finaliser_table_start[(block) / BLOCKS_PER_FTB] &= (~(1 << ((block) & 7))); } while (0)
#define CTB_GET(area, block) (((area)->gc_collect_table_start[(block) / BLOCKS_PER_FTB] >> ((block) & 7)) & 1)
#define CTB_SET(area, block) do { (area)->gc_collect_table_start[(block) / BLOCKS_PER_FTB] |= (1 << ((block) & 7)); } while (0)
#define CTB_CLEAR(area, block) do { (area)->gc_collect_table_start[(block) / BLOCKS_PER_FTB] &= (~(1 << ((block) & 7))); } while (0)

#define GC_COLLECT_BIT (1)
#define GC_LOCK_STEP (2)

static inline size_t area_num_blocks(const vx_state_mem_area_t *area) {
    return area->gc_alloc_table_byte_len * BLOCKS_PER_ATB;
}

// Search starts for runs of free blocks, by run length: gc_run_hint[k] of an
// area is a table byte before which no run of gc_run_class_min[k] or more
// free blocks starts. A search for n blocks starts at the hint of the
// longest class length not above n. Finding the first run of n at block s
// shows that no run of n or more starts before s: the hints of the class
// lengths from n up move forward to s. Frees move hints back. Hints never
// decrease with the class. The answers are those of a search from the
// area's start.
static constexpr uint8_t gc_run_class_min[VX_GC_RUN_CLASSES] = {2, 3, 5, 9, 17, 33};
#define RUN_HINT_MAX (0xffff)

// The class whose hint a search for n (two or more) blocks starts from.
static inline size_t run_class_of(size_t n) {
    return n < 3 ? 0 : n < 5 ? 1 : n < 9 ? 2 : n < 17 ? 3 : n < 33 ? 4 : 5;
}

static inline void run_hints_reset(vx_state_mem_area_t *area) {
    for (size_t k = 0; k < VX_GC_RUN_CLASSES; k++) {
        area->gc_run_hint[k] = 0;
    }
}

// No run of n or more free blocks starts before block s (an area's block
// count, when there is none at all): the hints of the class lengths from n
// up move forward to s.
static inline void run_hints_raise(vx_state_mem_area_t *area, size_t n, size_t s) {
    if (n > gc_run_class_min[VX_GC_RUN_CLASSES - 1]) {
        return;
    }
    size_t byte_index = s / BLOCKS_PER_ATB;
    uint16_t h = byte_index < RUN_HINT_MAX ? (uint16_t)byte_index : RUN_HINT_MAX;
    size_t k = run_class_of(n);
    if (gc_run_class_min[k] < n) {
        k++;
    }
    // The first hint already at or past h ends it.
    for (; k < VX_GC_RUN_CLASSES && area->gc_run_hint[k] < h; k++) {
        area->gc_run_hint[k] = h;
    }
}

// The measuring figures (gc_live_peak_bytes, gc_heap_peak_bytes).
static size_t gc_live_peak;
static size_t gc_heap_peak;

size_t gc_live_peak_bytes() {
    return gc_live_peak;
}

size_t gc_heap_peak_bytes() {
    return gc_heap_peak;
}

// Raises the heap's peak to the pool bytes of all its areas now.
static void note_heap_size() {
    size_t total = 0;
    for (vx_state_mem_area_t *area = &VX_STATE_MEM(area); area != nullptr; area = area->next) {
        total += area->gc_pool_end - area->gc_pool_start;
    }
    if (total > gc_heap_peak) {
        gc_heap_peak = total;
    }
}

// Lays out the tables and pool of an area over [start, end).
static void gc_setup_area(vx_state_mem_area_t *area, void *start, void *end) {
    end = (void *)((uintptr_t)end & ~(uintptr_t)(BYTES_PER_BLOCK - 1));
    size_t total_byte_len = (byte *)end - (byte *)start;
    // Each ATB byte costs 8 bits of ATB, 4 of FTB, 4 of CTB and 4 blocks of pool.
    size_t atb_len = (total_byte_len - 1) * BITS_PER_BYTE /
        (BITS_PER_BYTE + BITS_PER_BYTE * BLOCKS_PER_ATB / BLOCKS_PER_FTB * 2 +
         BITS_PER_BYTE * BLOCKS_PER_ATB * BYTES_PER_BLOCK);
    if (atb_len > VX_GC_AREA_MAX_ATB) {
        atb_len = VX_GC_AREA_MAX_ATB;  // (larger than any board's memory)
    }
    area->gc_alloc_table_byte_len = (uint16_t)atb_len;
    size_t ftb_len = (area->gc_alloc_table_byte_len * BLOCKS_PER_ATB + BLOCKS_PER_FTB - 1) / BLOCKS_PER_FTB;
    area->gc_alloc_table_start = (byte *)start;
    area->gc_finaliser_table_start = area->gc_alloc_table_start + area->gc_alloc_table_byte_len + 1;
    area->gc_collect_table_start = area->gc_finaliser_table_start + ftb_len;
    size_t pool_len = area->gc_alloc_table_byte_len * BLOCKS_PER_ATB * BYTES_PER_BLOCK;
    area->gc_pool_end = (byte *)end;
    area->gc_pool_start = (byte *)end - pool_len;
    memset(area->gc_alloc_table_start, 0, area->gc_alloc_table_byte_len + 1 + 2 * ftb_len);
    area->gc_last_free_atb_index = 0;
    run_hints_reset(area);
    area->gc_last_used_block = 0;
    area->next = nullptr;

    if (area->gc_pool_start < VX_STATE_MEM(area_pool_min)) {
        VX_STATE_MEM(area_pool_min) = area->gc_pool_start;
    }
    if (area->gc_pool_end > VX_STATE_MEM(area_pool_max)) {
        VX_STATE_MEM(area_pool_max) = area->gc_pool_end;
    }
}

void gc_init(void *start, void *end) {
    end = (void *)((uintptr_t)end & ~(uintptr_t)(BYTES_PER_BLOCK - 1));
    VX_STATE_MEM(area_pool_min) = (byte *)end;
    VX_STATE_MEM(area_pool_max) = (byte *)start;
    gc_setup_area(&VX_STATE_MEM(area), start, end);
    VX_STATE_MEM(gc_last_free_area) = &VX_STATE_MEM(area);
    VX_STATE_THREAD(gc_lock_depth) = 0;
    note_heap_size();
    VX_STATE_MEM(gc_auto_collect_enabled) = 1;
}

void gc_add(void *start, void *end) {
    vx_state_mem_area_t *area = (vx_state_mem_area_t *)start;
    byte *tables = (byte *)start + sizeof(vx_state_mem_area_t);
    gc_setup_area(area, tables, end);
    vx_state_mem_area_t *prev = &VX_STATE_MEM(area);
    while (prev->next != nullptr) {
        prev = prev->next;
    }
    prev->next = area;
}

void gc_deinit() {
    gc_sweep_all();
    memset(&VX_STATE_MEM(area), 0, sizeof(VX_STATE_MEM(area)));
    VX_STATE_MEM(gc_last_free_area) = nullptr;
}

bool gc_alloc_possible() {
    return VX_STATE_MEM(area).gc_pool_start != nullptr;
}

void gc_lock() {
    VX_STATE_THREAD(gc_lock_depth) += GC_LOCK_STEP;
}

void gc_unlock() {
    VX_STATE_THREAD(gc_lock_depth) -= GC_LOCK_STEP;
}

bool gc_is_locked() {
    return VX_STATE_THREAD(gc_lock_depth) != 0;
}

// The area whose pool holds ptr, or null.
static inline vx_state_mem_area_t *gc_get_ptr_area(const void *ptr) {
    if ((uintptr_t)ptr & (BYTES_PER_BLOCK - 1)) {
        return nullptr;
    }
    const byte *p = (const byte *)ptr;
    if (p < VX_STATE_MEM(area_pool_min) || p >= VX_STATE_MEM(area_pool_max)) {
        return nullptr;
    }
    for (vx_state_mem_area_t *area = &VX_STATE_MEM(area); area != nullptr; area = area->next) {
        if (p >= area->gc_pool_start && p < area->gc_pool_end) {
            return area;
        }
    }
    return nullptr;
}

bool gc_ptr_on_heap(const void *ptr) {
    const byte *p = (const byte *)ptr;
    for (vx_state_mem_area_t *area = &VX_STATE_MEM(area); area != nullptr; area = area->next) {
        if (area->gc_pool_start != nullptr && p >= area->gc_pool_start && p < area->gc_pool_end) {
            return true;
        }
    }
    return false;
}

// ---- Marking ------------------------------------------------------------------

// The number of blocks of the allocation whose head is block: one and its
// tail entries (whole table bytes of tails count at once).
static inline size_t run_length(const vx_state_mem_area_t *area, size_t block) {
    size_t n = area_num_blocks(area);
    size_t b = block + 1;
    while (b < n) {
        if ((b & (BLOCKS_PER_ATB - 1)) == 0 && b + BLOCKS_PER_ATB <= n &&
            area->gc_alloc_table_start[b / BLOCKS_PER_ATB] == 0xaa) {  // four tails
            b += BLOCKS_PER_ATB;
        } else if (ATB_GET_KIND(area, b) == AT_TAIL) {
            b++;
        } else {
            break;
        }
    }
    return b - block;
}

// Marks a candidate pointer's block if it is an unmarked head; returns true
// when it was newly marked.
static inline bool gc_try_mark(vx_state_mem_area_t *area, size_t block) {
    if (ATB_GET_KIND(area, block) == AT_HEAD) {
        ATB_HEAD_TO_MARK(area, block);
        return true;
    }
    return false;
}

// With the mark stack full, a marked one-block allocation (a str or bytes
// record, a small tuple) whose words reach nothing that needs tracing in
// turn is walked at once rather than left for the rescan; false when it
// reaches more.
VX_NO_SANITIZE_ADDRESS static bool mark_small_in_place(vx_state_mem_area_t *area, size_t block) {
    size_t next = block + 1;
    if (next < area_num_blocks(area) && ATB_GET_KIND(area, next) == AT_TAIL) {
        return false;
    }
    void **ptrs = (void **)PTR_FROM_BLOCK(area, block);
    bool done = true;
    for (size_t i = 0; i < WORDS_PER_BLOCK; i++) {
        vx_state_mem_area_t *a = gc_get_ptr_area(ptrs[i]);
        if (a != nullptr) {
            size_t b = BLOCK_FROM_PTR(a, ptrs[i]);
            if (gc_try_mark(a, b) && CTB_GET(a, b)) {
                done = false;  // marked but unwalked: the rescan finds it
            }
        }
    }
    return done;
}

// Walks everything reachable from a marked block, depth first, with the
// 64-entry mark stack. Blocks that do not fit the stack stay marked but
// unwalked; the overflow flag makes the end of collection rescan them.
VX_NO_SANITIZE_ADDRESS static void gc_mark_subtree(vx_state_mem_area_t *area, size_t block) {
    size_t sp = 0;
    for (;;) {
        if (CTB_GET(area, block)) {
            size_t n_blocks = run_length(area, block);
            void **ptrs = (void **)PTR_FROM_BLOCK(area, block);
            for (size_t i = n_blocks * WORDS_PER_BLOCK; i > 0; i--, ptrs++) {
                void *p = *ptrs;
                vx_state_mem_area_t *a = gc_get_ptr_area(p);
                if (a == nullptr) {
                    continue;
                }
                size_t b = BLOCK_FROM_PTR(a, p);
                // A block with nothing to trace (text, bytes) is done once marked.
                if (gc_try_mark(a, b) && CTB_GET(a, b)) {
                    if (sp < GC_MARK_STACK_SIZE) {
                        VX_STATE_MEM(gc_block_stack)[sp] = b;
                        VX_STATE_MEM(gc_area_stack)[sp] = a;
                        sp++;
                    } else if (!mark_small_in_place(a, b)) {
                        VX_STATE_MEM(gc_stack_overflow) = 1;
                    }
                }
            }
        }
        if (sp == 0) {
            break;
        }
        sp--;
        block = VX_STATE_MEM(gc_block_stack)[sp];
        area = VX_STATE_MEM(gc_area_stack)[sp];
    }
}

static void gc_deal_with_stack_overflow() {
    while (VX_STATE_MEM(gc_stack_overflow)) {
        VX_STATE_MEM(gc_stack_overflow) = 0;
        for (vx_state_mem_area_t *area = &VX_STATE_MEM(area); area != nullptr; area = area->next) {
            size_t n = area_num_blocks(area);
            for (size_t block = 0; block < n; block++) {
                if ((block & (BLOCKS_PER_ATB - 1)) == 0) {
                    // Skip table bytes with no marked entry.
                    byte a = area->gc_alloc_table_start[block / BLOCKS_PER_ATB];
                    if ((a & (a >> 1) & 0x55) == 0) {
                        block += BLOCKS_PER_ATB - 1;
                        continue;
                    }
                }
                if (ATB_GET_KIND(area, block) == AT_MARK) {
                    gc_mark_subtree(area, block);
                }
            }
        }
    }
}

VX_NO_SANITIZE_ADDRESS void gc_collect_root(void **ptrs, size_t len) {
    for (size_t i = 0; i < len; i++) {
        void *p = ptrs[i];
        vx_state_mem_area_t *area = gc_get_ptr_area(p);
        if (area == nullptr) {
            continue;
        }
        size_t block = BLOCK_FROM_PTR(area, p);
        if (gc_try_mark(area, block)) {
            gc_mark_subtree(area, block);
        }
    }
}

void gc_collect_ptr(void *ptr) {
    gc_collect_root(&ptr, 1);
}

void gc_collect_root_range(void *start, void *end) {
    uintptr_t s = ((uintptr_t)start + VX_BYTES_PER_WORD - 1) & ~(uintptr_t)(VX_BYTES_PER_WORD - 1);
    if ((uintptr_t)end > s) {
        gc_collect_root((void **)s, ((uintptr_t)end - s) / VX_BYTES_PER_WORD);
    }
}

void gc_collect_start() {
    VX_STATE_THREAD(gc_lock_depth) |= GC_COLLECT_BIT;
    VX_STATE_MEM(gc_stack_overflow) = 0;
    // The root-pointer range of the state record.
    void **root_start = (void **)&VX_STATE_THREAD(dict_locals);
    void **root_end = (void **)(&VX_STATE_VM(vfs_mount_table) + 1);
    gc_collect_root(root_start, root_end - root_start);
    // The live part of the Python stack.
    if (VX_STATE_THREAD(pystack_start) != nullptr) {
        gc_collect_root((void **)VX_STATE_THREAD(pystack_start),
            (VX_STATE_THREAD(pystack_cur) - VX_STATE_THREAD(pystack_start)) / VX_BYTES_PER_WORD);
    }
}

// Marks from the saved callee-saved registers and every live native frame.
VX_NOINLINE VX_NO_SANITIZE_ADDRESS static void gc_collect_regs_and_stack() {
#if VX_NLR_THUMB
    // r4-r12 into the frame, so that the scan from here up sees them.
    uint32_t regs[9];
    __asm__ volatile("stmia %0, {r4-r12}" : : "r"(regs) : "memory");
#else
    jmp_buf regs;
    _setjmp(regs);
    __asm__ volatile("" : : "r"(&regs) : "memory");
#endif
    void **sp = (void **)&regs;
    void **top = (void **)VX_STATE_THREAD(stack_top);
    if (top > sp) {
        gc_collect_root(sp, top - sp);
    }
}

void gc_collect() {
    gc_collect_start();
    gc_collect_regs_and_stack();
    // The mount table pointer and the interned-string chunk after it.
    gc_collect_root((void **)&VX_STATE_VM(vfs_mount_table), 4);
    gc_collect_extra_roots();
    gc_collect_end();
}

// Frees every unmarked head (after running its finaliser) and unmarks the rest.
// The sweep of one allocation-table byte: its four blocks in order, given
// whether tails are being freed (the head before them was freed). A marked
// head becomes a head again and is kept with its tails; an unmarked head and
// its tails become free. Precomputed for every byte and state.
struct gc_sweep_step_t {
    byte atb;    // the byte after the sweep
    byte flags;  // SWEEP_* below
};
#define SWEEP_FREE_TAIL (0x01)   // still freeing tails after the byte
#define SWEEP_MARKED (0x02)      // a marked head was kept
#define SWEEP_KEPT_SHIFT (2)     // (index of the last kept block in the byte) + 1, 0 for none
#define SWEEP_KEPT_MASK (0x1c)
#define SWEEP_COUNT_SHIFT (5)    // the number of blocks kept in the byte

static constexpr gc_sweep_step_t gc_sweep_step(bool free_tail, unsigned a) {
    byte out = 0;
    byte flags = 0;
    for (unsigned k = 0; k < BLOCKS_PER_ATB; k++) {
        unsigned kind = (a >> (2 * k)) & 3;
        unsigned kept = 0;
        if (kind == AT_HEAD) {
            free_tail = true;
        } else if (kind == AT_TAIL) {
            if (!free_tail) {
                kept = AT_TAIL;
            }
        } else if (kind == AT_MARK) {
            free_tail = false;
            kept = AT_HEAD;
            flags |= SWEEP_MARKED;
        }
        if (kept != 0) {
            out |= (byte)(kept << (2 * k));
            flags = (byte)((flags & ~SWEEP_KEPT_MASK) | ((k + 1) << SWEEP_KEPT_SHIFT));
            flags = (byte)(flags + (1 << SWEEP_COUNT_SHIFT));
        }
    }
    if (free_tail) {
        flags |= SWEEP_FREE_TAIL;
    }
    return {out, flags};
}

struct gc_sweep_table_t {
    gc_sweep_step_t step[2][256];
    constexpr const gc_sweep_step_t *operator[](bool free_tail) const {
        return step[free_tail];
    }
};

static constexpr gc_sweep_table_t gc_make_sweep_table() {
    gc_sweep_table_t t = {};
    for (unsigned f = 0; f < 2; f++) {
        for (unsigned a = 0; a < 256; a++) {
            t.step[f][a] = gc_sweep_step(f != 0, a);
        }
    }
    return t;
}

static constexpr gc_sweep_table_t gc_sweep_table = gc_make_sweep_table();

void gc_collect_end() {
    gc_deal_with_stack_overflow();

    // Finalisers of unreachable objects: eight blocks per finaliser-table
    // byte, most of them zero.
    for (vx_state_mem_area_t *area = &VX_STATE_MEM(area); area != nullptr; area = area->next) {
        size_t last = area->gc_last_used_block;
        for (size_t block = 0; block <= last && area->gc_pool_start != nullptr; block++) {
            if ((block & 7) == 0 && area->gc_finaliser_table_start[block / BLOCKS_PER_FTB] == 0) {
                block += 7;
                continue;
            }
            if (FTB_GET(area, block) && ATB_GET_KIND(area, block) == AT_HEAD) {
                vx_obj_base_t *obj = (vx_obj_base_t *)PTR_FROM_BLOCK(area, block);
                if (obj->type != nullptr) {
                    vx_call_finaliser(VX_OBJ_FROM_PTR(obj));
                }
                FTB_CLEAR(area, block);
            }
        }
    }

    // Sweep.
    size_t kept_blocks = 0;
    vx_state_mem_area_t *prev_area = nullptr;
    vx_state_mem_area_t *area = &VX_STATE_MEM(area);
    while (area != nullptr) {
        vx_state_mem_area_t *next = area->next;
        size_t last_kept = 0;
        bool any_kept = false;
        bool free_tail = false;
        if (area->gc_pool_start != nullptr) {
            // A table byte (four blocks) at a time, by the precomputed sweep
            // of every byte and incoming "freeing tails" state.
            byte *atb = area->gc_alloc_table_start;
            size_t last_byte = area->gc_last_used_block / BLOCKS_PER_ATB;
            for (size_t i = 0; i <= last_byte; i++) {
                byte a = atb[i];
                if (a == 0) {
                    continue;
                }
                gc_sweep_step_t step = gc_sweep_table[free_tail][a];
                atb[i] = step.atb;
                kept_blocks += step.flags >> SWEEP_COUNT_SHIFT;
                free_tail = step.flags & SWEEP_FREE_TAIL;
                if (step.flags & SWEEP_MARKED) {
                    any_kept = true;
                }
                if (step.flags & SWEEP_KEPT_MASK) {
                    last_kept = i * BLOCKS_PER_ATB + ((step.flags & SWEEP_KEPT_MASK) >> SWEEP_KEPT_SHIFT) - 1;
                }
            }
        }
        area->gc_last_used_block = last_kept;
        area->gc_last_free_atb_index = 0;
        run_hints_reset(area);
        if (prev_area != nullptr && !any_kept) {
            // An added area left empty goes back to the port heap.
            prev_area->next = next;
            port_free(area);
        } else {
            prev_area = area;
        }
        area = next;
    }

    // Recompute the pointer filter over the remaining areas.
    VX_STATE_MEM(area_pool_min) = VX_STATE_MEM(area).gc_pool_start;
    VX_STATE_MEM(area_pool_max) = VX_STATE_MEM(area).gc_pool_end;
    for (area = VX_STATE_MEM(area).next; area != nullptr; area = area->next) {
        if (area->gc_pool_start < VX_STATE_MEM(area_pool_min)) {
            VX_STATE_MEM(area_pool_min) = area->gc_pool_start;
        }
        if (area->gc_pool_end > VX_STATE_MEM(area_pool_max)) {
            VX_STATE_MEM(area_pool_max) = area->gc_pool_end;
        }
    }

    VX_STATE_MEM(gc_last_free_area) = &VX_STATE_MEM(area);
    VX_STATE_THREAD(gc_lock_depth) &= ~GC_COLLECT_BIT;
    if (kept_blocks * BYTES_PER_BLOCK > gc_live_peak) {
        gc_live_peak = kept_blocks * BYTES_PER_BLOCK;
    }
}

void gc_sweep_all() {
    VX_STATE_THREAD(gc_lock_depth) |= GC_COLLECT_BIT;
    VX_STATE_MEM(gc_stack_overflow) = 0;
    gc_collect_end();
}

// ---- Statistics ---------------------------------------------------------------

void gc_info(gc_info_t *info) {
    memset(info, 0, sizeof(*info));
    for (vx_state_mem_area_t *area = &VX_STATE_MEM(area); area != nullptr && area->gc_pool_start != nullptr;
         area = area->next) {
        info->total += area->gc_pool_end - area->gc_pool_start;
        size_t n = area_num_blocks(area);
        size_t len = 0;
        size_t len_free = 0;
        bool finish = false;
        for (size_t block = 0; !finish; block++) {
            size_t kind = block < n ? ATB_GET_KIND(area, block) : AT_FREE;
            if (block + 1 >= n) {
                finish = true;
            }
            switch (kind) {
                case AT_FREE:
                    info->free += 1;
                    len_free += 1;
                    len = 0;
                    break;
                case AT_HEAD:
                case AT_MARK:
                    info->used += 1;
                    len = 1;
                    break;
                case AT_TAIL:
                    info->used += 1;
                    len += 1;
                    break;
            }
            size_t next_kind = (block + 1 < n) ? ATB_GET_KIND(area, block + 1) : AT_FREE;
            if (next_kind != AT_TAIL && kind != AT_FREE) {
                // An allocation ends here.
                if (len == 1) {
                    info->num_1block += 1;
                } else if (len == 2) {
                    info->num_2block += 1;
                }
                if (len > info->max_block) {
                    info->max_block = len;
                }
            }
            if (finish || next_kind == AT_HEAD || next_kind == AT_MARK) {
                if (len_free > info->max_free) {
                    info->max_free = len_free;
                }
                len_free = 0;
            }
        }
    }
    info->used *= BYTES_PER_BLOCK;
    info->free *= BYTES_PER_BLOCK;
    info->max_new_split = gc_get_max_new_split();
}

size_t gc_get_max_new_split() {
    return port_heap_get_largest_free_size();
}

void gc_dump_info(const vx_print_t *print) {
    gc_info_t info;
    gc_info(&info);
    vx_printf(print, "GC: total: %u, used: %u, free: %u, max new split: %u\n", (unsigned)info.total,
        (unsigned)info.used, (unsigned)info.free, (unsigned)info.max_new_split);
    vx_printf(print, " No. of 1-blocks: %u, 2-blocks: %u, max blk sz: %u, max free sz: %u\n",
        (unsigned)info.num_1block, (unsigned)info.num_2block, (unsigned)info.max_block, (unsigned)info.max_free);
}

// ---- Allocation ----------------------------------------------------------------

// Bytes a new area needs for n blocks: pool, tables, area record and slack.
// The 68 bytes of room hold the record of an added area, the spare table
// byte and what rounding the area's (8-byte aligned) end to a block costs.
static_assert(sizeof(vx_state_mem_area_t) <= 44, "an added area's record fits the room its size allows");

static size_t compute_heap_size(size_t total_blocks) {
    size_t n = (total_blocks + 3) & ~(size_t)3;
    size_t size = n * BYTES_PER_BLOCK + n / BLOCKS_PER_ATB + 2 * ((n + BLOCKS_PER_FTB - 1) / BLOCKS_PER_FTB) + 68;
    return size & ~(size_t)(BYTES_PER_BLOCK - 1);
}

// Borrows a new area from the port heap big enough for n_blocks; false when
// the port heap cannot supply one.
static bool gc_try_add_heap(size_t n_blocks) {
    size_t needed = compute_heap_size(n_blocks);
    size_t avail = gc_get_max_new_split();
    if (needed > avail) {
        return false;
    }
    size_t total_blocks = 0;
    for (vx_state_mem_area_t *area = &VX_STATE_MEM(area); area != nullptr; area = area->next) {
        total_blocks += area_num_blocks(area);
    }
    size_t to_alloc = compute_heap_size(total_blocks);
    if (to_alloc < needed) {
        to_alloc = needed;
    }
    if (to_alloc > avail) {
        to_alloc = avail;
    }
    void *mem = port_malloc(to_alloc, false);
    if (mem == nullptr) {
        return false;
    }
    gc_add(mem, (byte *)mem + to_alloc);
    note_heap_size();
    return true;
}

// The free entries of the sixteen in four table bytes: bit 2k is set when
// entry k (the k-th block from the first byte's first) is free.
static inline uint32_t atb_free_mask(const byte *atb) {
    uint32_t w = (uint32_t)atb[0] | (uint32_t)atb[1] << 8 | (uint32_t)atb[2] << 16 | (uint32_t)atb[3] << 24;
    return ~(w | (w >> 1)) & 0x55555555u;
}

// First fit in one area, from its start index: the end block of the first
// run of n free blocks. Sixteen blocks (four table bytes) are judged at once:
// a mask of their free entries tells whether the run in progress completes
// in the word's first entries, whether a whole run lies inside it, and how
// many free entries at its top carry over into the next word. The answer is
// the one a block-by-block scan gives.
static bool find_free_run(vx_state_mem_area_t *area, size_t n, size_t *end_block) {
    const byte *atb = area->gc_alloc_table_start;
    size_t len = area->gc_alloc_table_byte_len;
    size_t i = area->gc_last_free_atb_index;
    if (n > 1) {
        size_t hint = area->gc_run_hint[run_class_of(n)];
        if (hint > i) {
            i = hint;
        }
    }
    size_t n_free = 0;
    for (; i + 4 <= len; i += 4) {
        uint32_t f = atb_free_mask(atb + i);
        if (f == 0) {
            n_free = 0;
            continue;
        }
        if (f == 0x55555555u) {
            if (n_free + 16 >= n) {
                *end_block = i * BLOCKS_PER_ATB + (n - n_free) - 1;
                return true;
            }
            n_free += 16;
            continue;
        }
        uint32_t used = ~f & 0x55555555u;
        size_t lead = (size_t)__builtin_ctz(used) / 2;  // free entries at the bottom
        if (n_free + lead >= n) {
            *end_block = i * BLOCKS_PER_ATB + (n - n_free) - 1;
            return true;
        }
        if (n <= 16) {
            // Bit 2k of g: entries k .. k + n - 1 are all free.
            uint32_t g = f;
            for (size_t j = 1; j < n && g != 0; j++) {
                g &= f >> (2 * j);
            }
            if (g != 0) {
                *end_block = i * BLOCKS_PER_ATB + (size_t)__builtin_ctz(g) / 2 + n - 1;
                return true;
            }
        }
        n_free = 15 - (size_t)(31 - __builtin_clz(used)) / 2;  // free entries at the top
    }
    for (; i < len; i++) {
        byte a = atb[i];
        for (int k = 0; k < 4; k++) {
            if (((a >> (2 * k)) & 3) == 0) {
                if (++n_free >= n) {
                    *end_block = i * BLOCKS_PER_ATB + k;
                    return true;
                }
            } else {
                n_free = 0;
            }
        }
    }
    return false;
}

// Blocks first .. last (all free) become tails: whole table bytes of four
// at once, the entries of the bytes at either end one by one.
static inline void atb_free_to_tails(vx_state_mem_area_t *area, size_t first, size_t last) {
    size_t b = first;
    for (; b <= last && (b & (BLOCKS_PER_ATB - 1)) != 0; b++) {
        ATB_FREE_TO_TAIL(area, b);
    }
    size_t whole = (last + 1 - b) / BLOCKS_PER_ATB;
    if (whole != 0 && b <= last) {
        memset(area->gc_alloc_table_start + b / BLOCKS_PER_ATB, 0xaa, whole);  // four tails a byte
        b += whole * BLOCKS_PER_ATB;
    }
    for (; b <= last; b++) {
        ATB_FREE_TO_TAIL(area, b);
    }
}

// The finaliser and scan bits of a new allocation's head block.
static inline void set_block_flags(vx_state_mem_area_t *area, size_t block, unsigned int alloc_flags) {
    if (alloc_flags & GC_ALLOC_FLAG_HAS_FINALISER) {
        FTB_SET(area, block);
    }
    if (alloc_flags & GC_ALLOC_FLAG_DO_NOT_COLLECT) {
        CTB_CLEAR(area, block);
    } else {
        CTB_SET(area, block);
    }
}

// Allocations left before the injected failure (0: none armed).
static uint32_t gc_fault_countdown;
static bool gc_fault_hit;

uint32_t gc_fault_after(uint32_t n) {
    uint32_t left = gc_fault_countdown;
    gc_fault_countdown = n;
    if (n != 0) {
        gc_fault_hit = false;  // disarming keeps what happened
    }
    return left;
}

bool gc_fault_fired() {
    return gc_fault_hit;
}

// True when this allocation is the one chosen to fail.
static inline bool gc_fault_now() {
    if (__builtin_expect(gc_fault_countdown == 0, 1)) {
        return false;
    }
    if (--gc_fault_countdown != 0) {
        return false;
    }
    gc_fault_hit = true;
    return true;
}

void *gc_alloc(size_t n_bytes, unsigned int alloc_flags) {
    if (gc_fault_now()) {
        return nullptr;
    }
    size_t n_blocks = ((n_bytes + BYTES_PER_BLOCK - 1) & ~(size_t)(BYTES_PER_BLOCK - 1)) / BYTES_PER_BLOCK;
    if (n_blocks == 0) {
        return nullptr;
    }
    if (VX_STATE_THREAD(gc_lock_depth) > 0) {
        return nullptr;
    }
    if (n_blocks == 1) {
        // The most asked size: the lowest free entry of the sixteen from the
        // table byte where searches start is the first fit (no block before
        // that byte is free).
        vx_state_mem_area_t *a = VX_STATE_MEM(gc_last_free_area);
        if (a != nullptr && a->gc_last_free_atb_index + 4 <= a->gc_alloc_table_byte_len) {
            size_t i = a->gc_last_free_atb_index;
            uint32_t f = atb_free_mask(&a->gc_alloc_table_start[i]);
            if (f != 0) {
                size_t block = i * BLOCKS_PER_ATB + (size_t)__builtin_ctz(f) / 2;
                ATB_FREE_TO_HEAD(a, block);
                a->gc_last_free_atb_index = (block + 1) / BLOCKS_PER_ATB;
                if (block > a->gc_last_used_block) {
                    a->gc_last_used_block = block;
                }
                static_assert(BYTES_PER_BLOCK == 4 * sizeof(uint32_t), "a block is four words");
                uint32_t *p = reinterpret_cast<uint32_t *>(a->gc_pool_start + block * BYTES_PER_BLOCK);
                p[0] = p[1] = p[2] = p[3] = 0;
                set_block_flags(a, block, alloc_flags);
                return p;
            }
        }
    }
    if (n_blocks == 2) {
        // Two blocks (a record and its parts: a big int and its digits): the
        // first two free entries side by side in the sixteen from the table
        // byte where such searches start are the first fit. No run of two
        // starts before that byte, so none crosses into it.
        vx_state_mem_area_t *a = VX_STATE_MEM(gc_last_free_area);
        if (a != nullptr) {
            size_t i = a->gc_last_free_atb_index;
            if (a->gc_run_hint[0] > i) {
                i = a->gc_run_hint[0];
            }
            if (i + 4 <= a->gc_alloc_table_byte_len) {
                uint32_t f = atb_free_mask(&a->gc_alloc_table_start[i]);
                uint32_t pairs = f & (f >> 2);
                if (pairs != 0) {
                    size_t block = i * BLOCKS_PER_ATB + (size_t)__builtin_ctz(pairs) / 2;
                    ATB_FREE_TO_HEAD(a, block);
                    ATB_FREE_TO_TAIL(a, block + 1);
                    run_hints_raise(a, 2, block);
                    if (block + 1 > a->gc_last_used_block) {
                        a->gc_last_used_block = block + 1;
                    }
                    uint32_t *p = reinterpret_cast<uint32_t *>(a->gc_pool_start + block * BYTES_PER_BLOCK);
                    p[0] = p[1] = p[2] = p[3] = p[4] = p[5] = p[6] = p[7] = 0;
                    set_block_flags(a, block, alloc_flags);
                    return p;
                }
            }
        }
    }
    bool collected = !VX_STATE_MEM(gc_auto_collect_enabled);
    bool added = false;
    vx_state_mem_area_t *area;
    size_t end_block;
    size_t start_block;

    for (;;) {
        area = VX_STATE_MEM(gc_last_free_area);
        if (area == nullptr) {
            reset_into_safe_mode(SAFE_MODE_GC_ALLOC_OUTSIDE_VM);
        }
        for (; area != nullptr; area = area->next) {
            if (find_free_run(area, n_blocks, &end_block)) {
                goto found;
            }
            if (n_blocks == 1) {
                // Nothing free here for one block: later one-block searches skip this area.
                area->gc_last_free_atb_index = area->gc_alloc_table_byte_len;
            }
            // No run this long here: later searches for as many or more skip it.
            run_hints_raise(area, n_blocks, area_num_blocks(area));
        }
        if (!collected) {
            gc_collect();
            collected = true;
            continue;
        }
        if (added || !gc_try_add_heap(n_blocks)) {
            return nullptr;
        }
        added = true;
    }

found:
    start_block = end_block - n_blocks + 1;
    if (n_blocks == 1) {
        VX_STATE_MEM(gc_last_free_area) = area;
        area->gc_last_free_atb_index = (end_block + 1) / BLOCKS_PER_ATB;
    } else {
        // The first run of n_blocks or more free blocks started here.
        run_hints_raise(area, n_blocks, start_block);
    }
    if (end_block > area->gc_last_used_block) {
        area->gc_last_used_block = end_block;
    }
    ATB_FREE_TO_HEAD(area, start_block);
    if (end_block > start_block) {
        atb_free_to_tails(area, start_block + 1, end_block);
    }
    void *ret_ptr = (void *)(area->gc_pool_start + start_block * BYTES_PER_BLOCK);
    if (n_blocks <= 4) {
        // (Short runs are cleared in place, without a call.)
        uint32_t *p = static_cast<uint32_t *>(ret_ptr);
        for (size_t w = 0; w < n_blocks * 4; w++) {
            p[w] = 0;
        }
    } else {
        memset(ret_ptr, 0, n_blocks * BYTES_PER_BLOCK);
    }
    set_block_flags(area, start_block, alloc_flags);
    return ret_ptr;
}

// Free blocks just before block b, counting at least up to limit when there
// are that many (a table byte of four free entries counts at once).
static inline size_t free_blocks_before(const vx_state_mem_area_t *area, size_t b, size_t limit) {
    size_t count = 0;
    while (count < limit && b > 0) {
        if ((b & (BLOCKS_PER_ATB - 1)) == 0 && b >= BLOCKS_PER_ATB && area->gc_alloc_table_start[b / BLOCKS_PER_ATB - 1] == 0) {
            count += BLOCKS_PER_ATB;
            b -= BLOCKS_PER_ATB;
        } else if (ATB_GET_KIND(area, b - 1) == AT_FREE) {
            count++;
            b--;
        } else {
            break;
        }
    }
    return count;
}

// Free blocks from block b on (of n), as above.
static inline size_t free_blocks_from(const vx_state_mem_area_t *area, size_t b, size_t n, size_t limit) {
    size_t count = 0;
    while (count < limit && b < n) {
        if ((b & (BLOCKS_PER_ATB - 1)) == 0 && b + BLOCKS_PER_ATB <= n && area->gc_alloc_table_start[b / BLOCKS_PER_ATB] == 0) {
            count += BLOCKS_PER_ATB;
            b += BLOCKS_PER_ATB;
        } else if (ATB_GET_KIND(area, b) == AT_FREE) {
            count++;
            b++;
        } else {
            break;
        }
    }
    return count;
}

// Blocks first .. first + count - 1 were just freed: the run of free blocks
// holding them may be long enough, and start early enough, to move back the
// search starts of the run lengths it reaches. Runs need counting only up to
// the longest class length: a longer stretch of free blocks before `first`
// was a run of every class already, and its hints are no later.
static inline void note_freed_run(vx_state_mem_area_t *area, size_t first, size_t count, size_t n) {
    const size_t reach = gc_run_class_min[VX_GC_RUN_CLASSES - 1];
    size_t before = free_blocks_before(area, first, reach);
    size_t start = (first - before) / BLOCKS_PER_ATB;
    if (area->gc_run_hint[VX_GC_RUN_CLASSES - 1] <= start) {
        return;  // no hint lies past the run
    }
    size_t len = before + count;
    if (len < reach) {
        len += free_blocks_from(area, first + count, n, reach - len);
    }
    for (size_t k = 0; k < VX_GC_RUN_CLASSES && gc_run_class_min[k] <= len; k++) {
        if (area->gc_run_hint[k] > start) {
            area->gc_run_hint[k] = (uint16_t)start;
        }
    }
}

void gc_free(void *ptr) {
    if (VX_STATE_THREAD(gc_lock_depth) >= GC_LOCK_STEP || ptr == nullptr) {
        return;
    }
    vx_state_mem_area_t *area = gc_get_ptr_area(ptr);
    if (area == nullptr) {
        return;
    }
    size_t block = BLOCK_FROM_PTR(area, ptr);
    if (ATB_GET_KIND(area, block) != AT_HEAD) {
        return;
    }
    FTB_CLEAR(area, block);
    if (area != VX_STATE_MEM(gc_last_free_area)) {
        VX_STATE_MEM(gc_last_free_area) = &VX_STATE_MEM(area);
    }
    if (block / BLOCKS_PER_ATB < area->gc_last_free_atb_index) {
        area->gc_last_free_atb_index = block / BLOCKS_PER_ATB;
    }
    size_t n = area_num_blocks(area);
    size_t first = block;
    byte *atb = area->gc_alloc_table_start;
    do {
        if ((block & (BLOCKS_PER_ATB - 1)) == 0 && block + BLOCKS_PER_ATB < n &&
            atb[block / BLOCKS_PER_ATB] == 0xaa) {
            atb[block / BLOCKS_PER_ATB] = 0;  // four tails at once
            block += BLOCKS_PER_ATB;
            continue;
        }
        ATB_ANY_TO_FREE(area, block);
        block += 1;
    } while (block < n && ATB_GET_KIND(area, block) == AT_TAIL);
    note_freed_run(area, first, block - first, n);
}

size_t gc_nbytes(const void *ptr) {
    vx_state_mem_area_t *area = gc_get_ptr_area(ptr);
    if (area == nullptr) {
        return 0;
    }
    size_t block = BLOCK_FROM_PTR(area, ptr);
    if (ATB_GET_KIND(area, block) != AT_HEAD) {
        return 0;
    }
    return run_length(area, block) * BYTES_PER_BLOCK;
}

void *gc_realloc(void *ptr_in, size_t n_bytes, bool allow_move) {
    if (ptr_in == nullptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr_in);
        return nullptr;
    }
    if (VX_STATE_THREAD(gc_lock_depth) > 0 || gc_fault_now()) {
        return nullptr;
    }
    vx_state_mem_area_t *area = gc_get_ptr_area(ptr_in);
    if (area == nullptr) {
        return nullptr;
    }
    size_t block = BLOCK_FROM_PTR(area, ptr_in);
    if (ATB_GET_KIND(area, block) != AT_HEAD) {
        return nullptr;
    }
    size_t new_blocks = (n_bytes + BYTES_PER_BLOCK - 1) / BYTES_PER_BLOCK;
    size_t n = area_num_blocks(area);

    // Current size, and the free blocks that follow it (only as many as
    // needed): whole table bytes of four tails count at once, and so do
    // bytes of four free blocks.
    size_t n_blocks = run_length(area, block);
    size_t n_free = 0;
    if (n_blocks < new_blocks) {
        n_free = free_blocks_from(area, block + n_blocks, n, new_blocks - n_blocks);
    }

    if (new_blocks == n_blocks) {
        return ptr_in;
    }
    if (new_blocks < n_blocks) {
        for (size_t bl = block + new_blocks; bl < block + n_blocks; bl++) {
            ATB_ANY_TO_FREE(area, bl);
        }
        if (area != VX_STATE_MEM(gc_last_free_area)) {
            VX_STATE_MEM(gc_last_free_area) = &VX_STATE_MEM(area);
        }
        if ((block + new_blocks) / BLOCKS_PER_ATB < area->gc_last_free_atb_index) {
            area->gc_last_free_atb_index = (block + new_blocks) / BLOCKS_PER_ATB;
        }
        note_freed_run(area, block + new_blocks, n_blocks - new_blocks, area_num_blocks(area));
        return ptr_in;
    }
    if (new_blocks <= n_blocks + n_free) {
        atb_free_to_tails(area, block + n_blocks, block + new_blocks - 1);
        if (block + new_blocks - 1 > area->gc_last_used_block) {
            area->gc_last_used_block = block + new_blocks - 1;
        }
        memset((byte *)ptr_in + n_blocks * BYTES_PER_BLOCK, 0, (new_blocks - n_blocks) * BYTES_PER_BLOCK);
        return ptr_in;
    }
    if (!allow_move) {
        return nullptr;
    }
    unsigned int flags = 0;
    if (FTB_GET(area, block)) {
        flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    if (!CTB_GET(area, block)) {
        flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    void *ptr_out = gc_alloc(n_bytes, flags);
    if (ptr_out == nullptr) {
        return nullptr;
    }
    memcpy(ptr_out, ptr_in, n_blocks * BYTES_PER_BLOCK);
    gc_free(ptr_in);
    return ptr_out;
}
