// The outer heap: start-up messages, fallback to the C library's allocator,
// the largest-free-size query.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <zephyr/kernel.h>

#include "board_fixture.h"
#include "libc_arena.h"
#include "ports/zephyr/supervisor/port_heap_state.h"
#include "supervisor/port_heap.h"

namespace {

// Drives the port's heap inside a board program and checks both where the memory came from and
// what was printed. Region 0 belongs to the C library's arena and the other regions become TLSF
// pools. A request goes to the pools first and to the arena when they cannot serve it, so in_arena
// tells which side answered. Each program calls port_heap_init before its first allocation, and
// that call prints the start-up messages seen at the head of each log.
TEST(PortHeap, StartUpMessages) {
    board_run_t r = run_board([]() {
        port_heap_init();
        const port_heap_state_t *s = port_heap_state();
        // The expected text, from where the regions really are.
        char buf[512];
        int n = snprintf(buf, sizeof buf, "Skipping region because Zephyr malloc is within bounds\n");
        // Starts at 1 because region 0 is the arena, which is announced by the "Skipping region"
        // line rather than as a pool.
        for (int i = 1; i < PORT_HEAP_REGIONS; i++) {
            n += snprintf(buf + n, sizeof buf - n, "Init heap at %p - %p with size %d\n",
                          (void *)s->ram_bounds[i][0], (void *)s->ram_bounds[i][1],
                          (int)(s->ram_bounds[i][1] - s->ram_bounds[i][0]));
        }
        // The marker splits the log: what port_heap_init printed stands before it, the text worked
        // out from the bounds after it.
        printk("@@expected\n%s", buf);
        printk("pools %d, arena [%d]\n", s->valid_pool_count,
               s->zephyr_malloc_bottom == s->ram_bounds[0][0] && s->zephyr_malloc_top == s->ram_bounds[0][1]);
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    size_t m = r.klog.find("@@expected\n");
    ASSERT_NE(m, std::string::npos);
    std::string got = r.klog.substr(0, m);
    // 11 is the length of the marker with its newline. The expected text then runs up to the
    // "pools" line.
    std::string rest = r.klog.substr(m + 11);
    std::string expected = rest.substr(0, rest.find("pools"));
    EXPECT_EQ(got, expected);
    EXPECT_NE(rest.find("pools 3, arena [1]"), std::string::npos) << rest;
#if !defined(__SANITIZE_ADDRESS__)
    // Without a sanitizer the on-chip RAM sits at its board addresses.
    EXPECT_EQ(got,
              "Skipping region because Zephyr malloc is within bounds\n"
              "Init heap at 0x20240000 - 0x202c0000 with size 524288\n"
              "Init heap at 0x202c0000 - 0x20340000 with size 524288\n"
              "Init heap at 0x20200000 - 0x20240000 with size 262144\n");
#endif
}

// The top bound is exclusive. A false result does not prove that an allocation succeeded, so
// callers test for nullptr separately.
bool in_arena(const void *p) {
    const port_heap_state_t *s = port_heap_state();
    return (uintptr_t)p >= s->zephyr_malloc_bottom && (uintptr_t)p < s->zephyr_malloc_top;
}

TEST(PortHeap, FallsBackToTheSystemAllocatorWhenFullAndFreesBackThere) {
    board_run_t r = run_board([]() {
        port_heap_init();
        const port_heap_state_t *s = port_heap_state();
        void *blocks[64];
        int n = 0;
        // Fill the 1.25 MiB of outer heap with 64 KiB blocks.
        for (;;) {
            void *p = port_malloc(65536, false);
            // The first pointer that is not from the pools ends the loop. It is stored too, so
            // blocks[n - 1] is the fallback and the n - 1 entries before it came from the outer
            // heap.
            if (p == nullptr || in_arena(p)) {
                blocks[n++] = p;
                break;
            }
            blocks[n++] = p;
        }
        void *fallback = blocks[n - 1];
        // Taken while the fallback block is still held. Freeing that block must leave the value
        // alone, as it was never part of the pools.
        uint32_t used = s->tlsf_heap_used;
        printk("outer blocks %d, fallback in arena %d\n", n - 1, in_arena(fallback));
        port_free(fallback);
        printk("used unchanged %d, check %d\n", s->tlsf_heap_used == used, tlsf_check(s->heap));
        // The arena got it back: the same request is served from the same place.
        void *again = z_libc_malloc(65536);
        printk("arena reuse %d\n", again == fallback);
        z_libc_free(again);
        port_free(nullptr);
        // Grows in place into a freed neighbour.
        port_free(blocks[1]);
        // Cleared so that the final loop passes nullptr, which port_free accepts, instead of
        // freeing the block twice.
        blocks[1] = nullptr;
        // 100000 bytes exceed the block's own 65536 but fit in it together with the freed
        // neighbour, about 131072 bytes. With the pools otherwise nearly full, this is what keeps
        // the result out of the arena.
        void *grown = port_realloc(blocks[0], 100000, false);
        printk("grown in tlsf %d\n", grown != nullptr && !in_arena(grown));
        blocks[0] = grown;
        for (int i = 0; i < n - 1; i++) {
            port_free(blocks[i]);
        }
        printk("all freed %d, check %d\n", s->tlsf_heap_used == 0, tlsf_check(s->heap));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    // Skips the start-up messages, whose addresses can differ between builds.
    size_t m = r.klog.find("outer blocks");
    ASSERT_NE(m, std::string::npos) << r.klog;
    // 512 KiB + 512 KiB + 256 KiB hold 7 + 7 + 3 blocks of 64 KiB beside their headers.
    EXPECT_EQ(r.klog.substr(m),
              "outer blocks 17, fallback in arena 1\n"
              "used unchanged 1, check 0\n"
              "arena reuse 1\n"
              "grown in tlsf 1\n"
              "all freed 1, check 0\n");
}

TEST(PortHeap, LargestFreeSizeAfterFragmentation) {
    board_run_t r = run_board([]() {
        port_heap_init();
        const port_heap_state_t *s = port_heap_state();
        // Blocks of growing sizes; every other one freed leaves holes.
        void *blocks[200];
        int n = 0;
        // The sizes run 1000, 1997, 2994 and so on. Fifty of them add up to 1271325 bytes and a
        // fifty-first would pass the 1310720 bytes of outer heap, so the loop ends well before 200
        // entries.
        for (size_t size = 1000; n < 200; size += 997) {
            void *p = port_malloc(size, false);
            if (p == nullptr || in_arena(p)) {
                // Gives back the block that fell through to the arena, so that blocks holds outer
                // heap pointers only.
                port_free(p);
                break;
            }
            blocks[n++] = p;
        }
        // The odd entries stay allocated and keep neighbouring holes from merging into one large
        // block.
        for (int i = 0; i < n; i += 2) {
            port_free(blocks[i]);
        }
        size_t largest = port_heap_get_largest_free_size();
        // The reported size must be obtainable as it stands, so the query has to allow for block
        // headers and for the way the allocator rounds sizes.
        void *fits = port_malloc(largest, false);
        void *too_big = port_malloc(largest + 1, false);
        printk("fits in tlsf %d, one more byte falls back %d, check %d\n", fits != nullptr && !in_arena(fits),
               in_arena(too_big), tlsf_check(s->heap));
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    EXPECT_NE(r.klog.find("fits in tlsf 1, one more byte falls back 1, check 0"), std::string::npos) << r.klog;
}

}  // namespace
