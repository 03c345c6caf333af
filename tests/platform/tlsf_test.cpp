// The TLSF allocator against a model of what it handed out.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "lib/tlsf/tlsf.h"

namespace {

// The tests run the allocator inside a vector it does not own, holding its control structure and
// first pool, and check it from outside through pool walks and its own checkers. The random test
// keeps a model of live blocks, with size and fill byte, and compares memory against it before a
// block is freed or resized. The others pin down fit sizes, in-place realloc and pool limits. The
// byte count should be a multiple of 8, since the vector rounds it down while the allocator is
// told the full length.
struct pool_fixture {
    std::vector<uint64_t> mem;
    tlsf_t t;
    explicit pool_fixture(size_t bytes) : mem(bytes / 8) {
        t = tlsf_create_with_pool(mem.data(), bytes, 1 << 24);
    }
};

// Adds to the size_t behind user, so the caller must set it to zero before the walk.
void sum_free(void *, size_t size, int used, void *user) {
    if (!used) {
        *(size_t *)user += size;
    }
}

// Gives 0 when the pool has no free block.
size_t largest_free(tlsf_pool_t pool) {
    size_t largest = 0;
    tlsf_walk_pool(pool, [](void *, size_t size, int used, void *user) {
        if (!used && size > *(size_t *)user) {
            *(size_t *)user = size;
        }
    }, &largest);
    return largest;
}

TEST(Tlsf, RandomOperationsKeepBlocksDisjointAndIntact) {
    pool_fixture f(256 * 1024);
    ASSERT_NE(f.t, nullptr);
    size_t initial = 0;
    tlsf_walk_pool(tlsf_get_pool(f.t), sum_free, &initial);
    std::mt19937 rng(12345);
    std::map<char *, std::pair<size_t, uint8_t>> live;  // ptr -> (size, fill byte)
    for (int step = 0; step < 20000; step++) {
        int op = rng() % 3;
        // An empty model forces an allocation, as picking a victim below would take a remainder by
        // zero.
        if (op == 0 || live.empty()) {
            // A quarter of the requests range over 0 to 8999 bytes, the others over 1 to 200, so
            // zero-size requests occur too.
            size_t size = rng() % 4 == 0 ? rng() % 9000 : rng() % 200 + 1;
            char *p = (char *)tlsf_malloc(f.t, size);
            if (p == nullptr) {
                continue;
            }
            ASSERT_EQ((uintptr_t)p % 8, 0u);
            ASSERT_GE(tlsf_block_size(p), size);
            uint8_t fill = (uint8_t)rng();
            memset(p, fill, size);
            live[p] = {size, fill};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            char *p = it->first;
            auto [size, fill] = it->second;
            for (size_t i = 0; i < size; i++) {
                ASSERT_EQ((uint8_t)p[i], fill) << "block overwritten";
            }
            live.erase(it);
            if (op == 1) {
                tlsf_free(f.t, p);
            } else {
                // Never 0: a realloc to zero frees the block and returns null, which the branch
                // below would take for failure and free again.
                size_t n = rng() % 3000 + 1;
                char *q = (char *)tlsf_realloc(f.t, p, n);
                if (q == nullptr) {
                    // A failed realloc leaves p allocated, and it has already left the model, so
                    // it is freed here.
                    tlsf_free(f.t, p);
                    continue;
                }
                // Only the common prefix survives: growing 100 to 300 compares 100 bytes,
                // shrinking 500 to 200 compares 200.
                for (size_t i = 0; i < std::min(n, size); i++) {
                    ASSERT_EQ((uint8_t)q[i], fill) << "realloc lost contents";
                }
                memset(q, fill, n);
                live[q] = {n, fill};
            }
        }
        if (step % 64 == 0) {
            ASSERT_EQ(tlsf_check(f.t), 0);
            ASSERT_EQ(tlsf_check_pool(tlsf_get_pool(f.t)), 0);
        }
    }
    // Disjoint: sorted blocks never overlap.
    char *end = nullptr;
    for (auto &[p, v] : live) {
        // The map iterates in address order, so comparing neighbours is enough; end uses the real
        // block size, which may exceed the request.
        ASSERT_GE(p, end);
        end = p + tlsf_block_size(p);
    }
    for (auto &[p, v] : live) {
        tlsf_free(f.t, p);
    }
    EXPECT_EQ(tlsf_check(f.t), 0);
    size_t after = 0;
    tlsf_walk_pool(tlsf_get_pool(f.t), sum_free, &after);
    EXPECT_EQ(after, initial) << "freeing everything must merge back into one block";
    // A largest block equal to the total leaves no room for a second free block.
    EXPECT_EQ(largest_free(tlsf_get_pool(f.t)), initial);
}

// The fit size of a free block is the largest request that block is sure to
// serve: asking one byte more must fail when it is the only free block.
TEST(Tlsf, FitSizeIsTheLargestRequestAFreeBlockServes) {
    for (size_t bytes : {1024u, 4096u, 5000u, 65536u, 70000u, 300000u, 1u << 20}) {
        // The limit given to tlsf_size must match the one in pool_fixture, so that about bytes
        // remain for the pool.
        pool_fixture f(bytes + tlsf_size(1 << 24) + tlsf_pool_overhead());
        ASSERT_NE(f.t, nullptr);
        size_t block = largest_free(tlsf_get_pool(f.t));
        size_t fit = tlsf_fit_size(f.t, block);
        ASSERT_LE(fit, block);
        void *p = tlsf_malloc(f.t, fit);
        EXPECT_NE(p, nullptr) << "block " << block << " fit " << fit;
        // Makes the block whole again before the larger request.
        tlsf_free(f.t, p);
        EXPECT_EQ(tlsf_malloc(f.t, fit + 1), nullptr) << "block " << block << " fit " << fit;
        EXPECT_EQ(tlsf_check(f.t), 0);
    }
}

TEST(Tlsf, ReallocGrowsInPlaceIntoAFreeNeighbourAndShrinksInPlace) {
    pool_fixture f(64 * 1024);
    char *a = (char *)tlsf_malloc(f.t, 100);
    char *b = (char *)tlsf_malloc(f.t, 100);
    char *c = (char *)tlsf_malloc(f.t, 100);
    // With c still allocated, b is the only space a can grow into.
    tlsf_free(f.t, b);
    EXPECT_EQ(tlsf_realloc(f.t, a, 200), a) << "the freed neighbour should be absorbed";
    EXPECT_EQ(tlsf_realloc(f.t, a, 16), a);
    char *moved = (char *)tlsf_realloc(f.t, c, 10000);
    EXPECT_NE(moved, nullptr);
    EXPECT_EQ(tlsf_check(f.t), 0);
    EXPECT_EQ(tlsf_check_pool(tlsf_get_pool(f.t)), 0);
    EXPECT_EQ(tlsf_realloc(f.t, moved, 0), nullptr);
    EXPECT_EQ(tlsf_realloc(f.t, nullptr, 0), nullptr);
}

TEST(Tlsf, PoolsAreTrimmedToAlignmentAndRejectedWhenUnusable) {
    pool_fixture f(8192);
    std::vector<uint64_t> second(1024);
    // A pool starting 4 bytes into a region (as the outer heap adds them).
    tlsf_pool_t p = tlsf_add_pool(f.t, (char *)second.data() + 4, 8192 - 4);
    ASSERT_NE(p, nullptr);
    // The region starts at offset 4 of an 8-byte aligned buffer, so the first usable address is
    // offset 8, leaving 8184 of the 8188 bytes.
    EXPECT_EQ((uintptr_t)p % 8, 0u);
    EXPECT_EQ(tlsf_check_pool(p), 0);
    EXPECT_EQ(tlsf_add_pool(f.t, second.data(), 16), nullptr);
    std::vector<uint64_t> huge(1 << 12);
    tlsf_t small = tlsf_create_with_pool(huge.data(), huge.size() * 8, 4096);
    EXPECT_EQ(small, nullptr) << "a pool above the maximum pool size must be refused";
    // f.mem still holds the live allocator used below, so the refusal must come before anything is
    // written there.
    EXPECT_EQ(tlsf_create_with_pool(f.mem.data(), 64, 1 << 20), nullptr);
    // A deliberate corruption is caught by the checker.
    char *x = (char *)tlsf_malloc(f.t, 64);
    // Keeps x from merging with the free space behind it once freed.
    tlsf_malloc(f.t, 64);
    tlsf_free(f.t, x);
    ((uint32_t *)x)[-1] &= ~1u;  // clear the free flag of a listed block
    EXPECT_GT(tlsf_check(f.t), 0);
}

}  // namespace
