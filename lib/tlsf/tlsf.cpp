// Two-level segregated fit allocator (see tlsf.h for the layout).
#include "lib/tlsf/tlsf.h"

#include <cstring>

namespace {

constexpr size_t HEADER = 8;         // prev_phys + size_flags
constexpr size_t MIN_PAYLOAD = 8;    // room for the two free-list links
// Block sizes are multiples of the alignment, so their low bits are always zero and can carry
// these flags.
constexpr uint32_t FLAG_FREE = 1;
constexpr uint32_t FLAG_PREV_FREE = 2;
constexpr uint32_t FLAG_MASK = 3;
constexpr unsigned ALIGN_LOG2 = 3;
// Sizes below SMALL all share first-level index 0, in lists 8 bytes apart.
constexpr unsigned FL_SHIFT = TLSF_SL_COUNT_LOG2 + ALIGN_LOG2;
constexpr size_t SMALL = (size_t)1 << FL_SHIFT;
// The highest bit of a 32-bit size is 31, which maps to index 31 - FL_SHIFT + 1; the count is one
// more.
constexpr unsigned FL_COUNT_MAX = 32 - FL_SHIFT + 1;

// The free-list links lie inside the payload and hold meaning only while the block is free.
// prev_phys may be read only when FLAG_PREV_FREE is set; otherwise it can be stale. The next block
// has no pointer, as it is found from the size.
struct block_t {
    block_t *prev_phys;
    size_t size_flags;
    block_t *next_free;
    block_t *prev_free;
};

struct control_t {
    block_t null_block;  // terminates every free list
    uint32_t fl_bitmap;
    uint32_t fl_count;
    size_t max_pool_size;
    block_t *first_pool;
    uint32_t sl_bitmap[FL_COUNT_MAX];
    block_t *blocks[];  // fl_count * TLSF_SL_COUNT list heads
};

static_assert(sizeof(block_t) == 4 * sizeof(void *));
static_assert(sizeof(void *) == 4 || sizeof(void *) == 8);

inline size_t align_up(size_t x) { return (x + TLSF_ALIGN_SIZE - 1) & ~(size_t)(TLSF_ALIGN_SIZE - 1); }
inline size_t align_down(size_t x) { return x & ~(size_t)(TLSF_ALIGN_SIZE - 1); }
// Index of the highest set bit. x must not be 0, for which the builtin is undefined; the callers
// pass at least SMALL.
inline unsigned fls_size(size_t x) { return (unsigned)(8 * sizeof(size_t) - 1 - __builtin_clzl(x)); }

inline size_t bsize(const block_t *b) { return b->size_flags & ~(size_t)FLAG_MASK; }
inline bool is_free(const block_t *b) { return b->size_flags & FLAG_FREE; }
inline bool is_prev_free(const block_t *b) { return b->size_flags & FLAG_PREV_FREE; }
inline void set_size(block_t *b, size_t s) { b->size_flags = s | (b->size_flags & FLAG_MASK); }
inline void set_flag(block_t *b, uint32_t f) { b->size_flags |= f; }
inline void clear_flag(block_t *b, uint32_t f) { b->size_flags &= ~(size_t)f; }
inline void *payload(block_t *b) { return (char *)b + HEADER; }
inline block_t *from_payload(void *p) { return (block_t *)((char *)p - HEADER); }
// Must not be used on a pool's end marker, as nothing lies behind it.
inline block_t *next_phys(block_t *b) { return (block_t *)((char *)b + HEADER + bsize(b)); }
inline block_t **list_head(control_t *c, unsigned fl, unsigned sl) { return &c->blocks[fl * TLSF_SL_COUNT + sl]; }

// First- and second-level list of a free block of the given size.
void mapping_insert(size_t size, unsigned *fl, unsigned *sl) {
    if (size < SMALL) {
        *fl = 0;
        *sl = (unsigned)(size >> ALIGN_LOG2);
    } else {
        // The top bit picks the first level and the bits below it the second; the XOR removes the
        // top bit. With 32 second-level lists, size 460 has top bit 8 and 460 >> 3 = 57, giving
        // lists 1 and 57 - 32 = 25, which holds 456 to 463.
        unsigned f = fls_size(size);
        *sl = (unsigned)(size >> (f - TLSF_SL_COUNT_LOG2)) ^ TLSF_SL_COUNT;
        *fl = f - FL_SHIFT + 1;
    }
}

// The first list whose every block fits a request of size: the request is
// rounded up to the next list start. False when no list is big enough.
bool mapping_search(const control_t *c, size_t size, unsigned *fl, unsigned *sl) {
    // Blocks in one list differ in size, so the request's own list might hold a block that is too
    // small. With 32 second-level lists, 460 becomes 467 and lands in the list that starts at 464.
    // Below SMALL each list holds a single size and no rounding is needed.
    if (size >= SMALL) {
        size_t round = ((size_t)1 << (fls_size(size) - TLSF_SL_COUNT_LOG2)) - 1;
        if (size > (size_t)-1 - round) {
            return false;
        }
        size += round;
    }
    mapping_insert(size, fl, sl);
    // Rounding up can lead past the last first-level index this allocator has lists for.
    return *fl < c->fl_count;
}

// fl and sl must name the list b is really in. The neighbours are written without any null test
// because null_block stands at both ends and its links may be overwritten.
void list_remove(control_t *c, block_t *b, unsigned fl, unsigned sl) {
    block_t *prev = b->prev_free;
    block_t *next = b->next_free;
    next->prev_free = prev;
    prev->next_free = next;
    block_t **head = list_head(c, fl, sl);
    if (*head == b) {
        *head = next;
        // The list is now empty, so its bit goes, and the first-level bit goes with the last of
        // its lists. locate_free trusts these bits and would otherwise hand out null_block.
        if (next == &c->null_block) {
            c->sl_bitmap[fl] &= ~(1u << sl);
            if (c->sl_bitmap[fl] == 0) {
                c->fl_bitmap &= ~(1u << fl);
            }
        }
    }
}

// Puts b at the front of the list for its size. The size must be final by now, since removal later
// finds the list from it.
void list_insert(control_t *c, block_t *b) {
    unsigned fl, sl;
    mapping_insert(bsize(b), &fl, &sl);
    block_t **head = list_head(c, fl, sl);
    b->next_free = *head;
    b->prev_free = &c->null_block;
    (*head)->prev_free = b;
    *head = b;
    c->fl_bitmap |= 1u << fl;
    c->sl_bitmap[fl] |= 1u << sl;
}

// Has to run before the block's size changes; with a new size the wrong list would be computed.
void block_remove(control_t *c, block_t *b) {
    unsigned fl, sl;
    mapping_insert(bsize(b), &fl, &sl);
    list_remove(c, b, fl, sl);
}

// Marks b free (telling its physical successor), merges it with free
// neighbours and files the result.
void release(control_t *c, block_t *b) {
    set_flag(b, FLAG_FREE);
    // One merge on each side is enough, because two free blocks are never left next to each other.
    // The header of the swallowed block becomes payload.
    if (is_prev_free(b)) {
        block_t *p = b->prev_phys;
        block_remove(c, p);
        set_size(p, bsize(p) + HEADER + bsize(b));
        b = p;
    }
    // The end marker of a pool is never free, so merging stops there.
    block_t *n = next_phys(b);
    if (is_free(n)) {
        block_remove(c, n);
        set_size(b, bsize(b) + HEADER + bsize(n));
        // b has grown, so its successor is a different block, and that one must learn where b
        // starts.
        n = next_phys(b);
    }
    n->prev_phys = b;
    set_flag(n, FLAG_PREV_FREE);
    list_insert(c, b);
}

// Cuts a used block down to size bytes, releasing the tail when it is big
// enough to be a block of its own.
void trim_used(control_t *c, block_t *b, size_t size) {
    size_t have = bsize(b);
    // A smaller rest stays with the block as slack. With 64 bytes in hand and 48 wanted, the rest
    // is 64 - 48 - 8 = 8 and is split off; with 56 in hand nothing is cut.
    if (have >= size + HEADER + MIN_PAYLOAD) {
        block_t *rest = (block_t *)((char *)b + HEADER + size);
        // Assigned outright, since old payload bytes are here and set_size would keep their low
        // bits as flags. prev_phys stays unset, which the clear FLAG_PREV_FREE allows.
        rest->size_flags = have - size - HEADER;  // used, previous used
        set_size(b, size);
        release(c, rest);
    }
}

// Returns 0 when rounding up would overflow, which the callers treat as a failed request. With
// 8-byte alignment, 13 becomes 16 and 1 becomes 8.
size_t adjust_request(size_t bytes) {
    if (bytes > (size_t)-1 - TLSF_ALIGN_SIZE) {
        return 0;
    }
    size_t s = align_up(bytes);
    return s < MIN_PAYLOAD ? MIN_PAYLOAD : s;
}

block_t *locate_free(control_t *c, size_t size) {
    unsigned fl, sl;
    if (!mapping_search(c, size, &fl, &sl)) {
        return nullptr;
    }
    // Masks off the lists below the wanted one. If nothing is left at this first level, any block
    // from a higher level is big enough.
    uint32_t sl_map = c->sl_bitmap[fl] & (~0u << sl);
    if (sl_map == 0) {
        // Shifting a 32-bit value by 32 is undefined, hence the test for the last index.
        uint32_t fl_map = fl + 1 < 32 ? c->fl_bitmap & (~0u << (fl + 1)) : 0;
        if (fl_map == 0) {
            return nullptr;
        }
        // A set first-level bit means at least one second-level bit is set, so the bit scans here
        // do not see zero.
        fl = (unsigned)__builtin_ctz(fl_map);
        sl_map = c->sl_bitmap[fl];
    }
    sl = (unsigned)__builtin_ctz(sl_map);
    block_t *b = *list_head(c, fl, sl);
    list_remove(c, b, fl, sl);
    return b;
}

// Takes a located free block into use at (at least) size bytes.
void *prepare_used(control_t *c, block_t *b, size_t size) {
    // Both flags are cleared before trimming, because a released tail may merge with its successor
    // and sets the flags anew. The block before b needs no change: it is in use, or it would have
    // been merged.
    clear_flag(b, FLAG_FREE);
    clear_flag(next_phys(b), FLAG_PREV_FREE);
    trim_used(c, b, size);
    return payload(b);
}

}  // namespace

// Uses the same minimum and mapping as tlsf_create, so the memory reserved matches the number of
// list heads that function writes.
size_t tlsf_size(size_t max_pool_size) {
    if (max_pool_size < SMALL) {
        max_pool_size = SMALL;
    }
    unsigned fl, sl;
    mapping_insert(max_pool_size, &fl, &sl);
    return align_up(sizeof(control_t) + (size_t)(fl + 1) * TLSF_SL_COUNT * sizeof(block_t *));
}

// One header belongs to the first block, the other to the end marker.
size_t tlsf_pool_overhead() { return 2 * HEADER; }

size_t tlsf_alloc_overhead() { return HEADER; }

// Sets up the lists but adds no memory to allocate from; until a pool is added, tlsf_malloc
// returns null. mem must be aligned and hold tlsf_size(max_pool_size) bytes.
tlsf_t tlsf_create(void *mem, size_t max_pool_size) {
    if (((uintptr_t)mem & (TLSF_ALIGN_SIZE - 1)) != 0 || max_pool_size == 0) {
        return nullptr;
    }
    control_t *c = (control_t *)mem;
    if (max_pool_size < SMALL) {
        max_pool_size = SMALL;
    }
    unsigned fl, sl;
    mapping_insert(max_pool_size, &fl, &sl);
    c->null_block.prev_phys = nullptr;
    c->null_block.size_flags = 0;
    c->null_block.next_free = &c->null_block;
    c->null_block.prev_free = &c->null_block;
    c->fl_bitmap = 0;
    c->fl_count = fl + 1;
    c->max_pool_size = max_pool_size;
    c->first_pool = nullptr;
    for (unsigned i = 0; i < FL_COUNT_MAX; i++) {
        c->sl_bitmap[i] = 0;
    }
    for (unsigned i = 0; i < c->fl_count * TLSF_SL_COUNT; i++) {
        // An empty list points to null_block, so list_insert can set the old head's back link
        // without testing for an empty list.
        c->blocks[i] = &c->null_block;
    }
    return c;
}

tlsf_t tlsf_create_with_pool(void *mem, size_t bytes, size_t max_pool_size) {
    size_t csize = tlsf_size(max_pool_size);
    if (bytes < csize + tlsf_pool_overhead() + MIN_PAYLOAD) {
        return nullptr;
    }
    tlsf_t t = tlsf_create(mem, max_pool_size);
    if (t == nullptr) {
        return nullptr;
    }
    tlsf_pool_t pool = tlsf_add_pool(t, (char *)mem + csize, bytes - csize);
    if (pool == nullptr) {
        return nullptr;
    }
    ((control_t *)t)->first_pool = (block_t *)pool;
    return t;
}

// Set only by tlsf_create_with_pool; after a plain tlsf_create it is null, even when pools were
// added.
tlsf_pool_t tlsf_get_pool(tlsf_t tlsf) {
    return ((control_t *)tlsf)->first_pool;
}

tlsf_pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes) {
    control_t *c = (control_t *)tlsf;
    // The range is rounded inwards, so a few bytes at either end may go unused. For a very small
    // range the end can fall before the start, which is tested next.
    uintptr_t start = align_up((uintptr_t)mem);
    uintptr_t end = align_down((uintptr_t)mem + bytes);
    if (end < start || end - start < tlsf_pool_overhead() + MIN_PAYLOAD) {
        return nullptr;
    }
    size_t size = end - start - tlsf_pool_overhead();
    // A larger free block could map to a first-level index beyond the lists that exist.
    if (size > c->max_pool_size) {
        return nullptr;
    }
    block_t *b = (block_t *)start;
    b->prev_phys = nullptr;
    // FLAG_PREV_FREE is left clear, so freeing the first block never looks in front of the pool.
    b->size_flags = size | FLAG_FREE;
    block_t *sentinel = next_phys(b);
    sentinel->prev_phys = b;
    sentinel->size_flags = FLAG_PREV_FREE;  // size 0, used
    list_insert(c, b);
    return b;
}

void tlsf_remove_pool(tlsf_t tlsf, tlsf_pool_t pool) {
    // Only a pool with nothing allocated can go: it is one free block.
    block_t *b = (block_t *)pool;
    // A free first block that is followed directly by the size 0 marker spans the pool. In other
    // cases the call does nothing.
    if (is_free(b) && bsize(next_phys(b)) == 0) {
        block_remove((control_t *)tlsf, b);
    }
}

void *tlsf_malloc(tlsf_t tlsf, size_t bytes) {
    control_t *c = (control_t *)tlsf;
    size_t size = bytes == 0 ? 0 : adjust_request(bytes);
    // Covers a request for 0 bytes, one too large to round up, and one no pool could hold.
    if (size == 0 || size > c->max_pool_size) {
        return nullptr;
    }
    block_t *b = locate_free(c, size);
    return b == nullptr ? nullptr : prepare_used(c, b, size);
}

void tlsf_free(tlsf_t tlsf, void *ptr) {
    if (ptr != nullptr) {
        release((control_t *)tlsf, from_payload(ptr));
    }
}

// Shrinks or grows in place where possible and copies otherwise. A null ptr acts as tlsf_malloc,
// and 0 bytes frees the block and returns null. If no memory is found, null is returned and the
// old block stays valid and unchanged.
void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t bytes) {
    control_t *c = (control_t *)tlsf;
    if (ptr != nullptr && bytes == 0) {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    if (ptr == nullptr) {
        return tlsf_malloc(tlsf, bytes);
    }
    block_t *b = from_payload(ptr);
    size_t have = bsize(b);
    size_t size = adjust_request(bytes);
    if (size == 0 || size > c->max_pool_size) {
        return nullptr;
    }
    if (size > have) {
        block_t *n = next_phys(b);
        if (!is_free(n) || have + HEADER + bsize(n) < size) {
            void *p = tlsf_malloc(tlsf, bytes);
            if (p != nullptr) {
                // The old capacity is copied, not the size once asked for, which is not stored. It
                // fits because this branch runs only when the new size is larger.
                memcpy(p, ptr, have);
                tlsf_free(tlsf, ptr);
            }
            return p;
        }
        // Grow in place into the free successor.
        block_remove(c, n);
        // Taking n off its list changes no header of it, so its size can still be read. With 32
        // bytes in hand and a free neighbour of 40, the block becomes 32 + 8 + 40 = 80.
        set_size(b, have + HEADER + bsize(n));
        clear_flag(next_phys(b), FLAG_PREV_FREE);
    }
    // Serves both directions: it gives back the tail when shrinking and the surplus when a free
    // neighbour was taken in.
    trim_used(c, b, size);
    return ptr;
}

// Reports the usable size, which can be more than was requested because of rounding and slack.
size_t tlsf_block_size(void *ptr) {
    return ptr == nullptr ? 0 : bsize(from_payload(ptr));
}

size_t tlsf_fit_size(tlsf_t tlsf, size_t block_size) {
    (void)tlsf;
    if (block_size < SMALL) {
        return align_down(block_size);
    }
    // Rounds down to the start of the size's list, so that a request for the result searches that
    // same list. With 32 second-level lists, 460 gives 456, and 456 + 7 = 463 still maps there.
    size_t list_width = (size_t)1 << (fls_size(block_size) - TLSF_SL_COUNT_LOG2);
    return block_size & ~(list_width - 1);
}

void tlsf_walk_pool(tlsf_pool_t pool, tlsf_walker walker, void *user) {
    // The walk steps by block sizes and ends at the size 0 marker, so the walker must leave
    // headers unchanged.
    for (block_t *b = (block_t *)pool; bsize(b) != 0; b = next_phys(b)) {
        walker(payload(b), bsize(b), !is_free(b), user);
    }
}

// Counts violations in the lists and bitmaps and returns 0 when they agree. It follows the stored
// pointers, so badly damaged links can still lead it astray.
int tlsf_check(tlsf_t tlsf) {
    control_t *c = (control_t *)tlsf;
    int faults = 0;
    for (unsigned fl = 0; fl < FL_COUNT_MAX; fl++) {
        bool fl_bit = c->fl_bitmap & (1u << fl);
        uint32_t sl_map = c->sl_bitmap[fl];
        if (fl >= c->fl_count) {
            faults += (fl_bit || sl_map != 0);
            continue;
        }
        faults += (fl_bit != (sl_map != 0));
        for (unsigned sl = 0; sl < TLSF_SL_COUNT; sl++) {
            block_t *b = *list_head(c, fl, sl);
            bool sl_bit = sl_map & (1u << sl);
            // A bit must be set exactly when its list has a block, or locate_free would miss
            // memory or pick an empty list.
            faults += (sl_bit != (b != &c->null_block));
            block_t *prev = &c->null_block;
            for (; b != &c->null_block; prev = b, b = b->next_free) {
                unsigned bfl, bsl;
                mapping_insert(bsize(b), &bfl, &bsl);
                faults += !is_free(b);                    // listed but used
                faults += is_prev_free(b);                // neighbours not merged
                faults += is_free(next_phys(b));          // neighbours not merged
                faults += !is_prev_free(next_phys(b));    // successor not told
                faults += (bsize(b) < MIN_PAYLOAD);
                faults += (bfl != fl || bsl != sl);       // in the wrong list
                faults += (b->prev_free != prev);         // broken back link
            }
        }
    }
    return faults;
}

// Walks the blocks in address order and counts violations, complementing tlsf_check, which sees
// only the blocks in the free lists.
int tlsf_check_pool(tlsf_pool_t pool) {
    int faults = 0;
    block_t *prev = nullptr;
    for (block_t *b = (block_t *)pool;; prev = b, b = next_phys(b)) {
        bool prev_free = prev != nullptr && is_free(prev);
        faults += (is_prev_free(b) != prev_free);
        // prev_phys is compared only behind a free block, as it is not kept up to date behind a
        // used one.
        faults += (prev_free && b->prev_phys != prev);
        faults += (prev_free && is_free(b));
        faults += ((bsize(b) & (TLSF_ALIGN_SIZE - 1)) != 0);
        if (bsize(b) == 0) {
            faults += is_free(b);  // the end marker is never free
            break;
        }
    }
    return faults;
}
