// Micro-benchmarks of the object core: allocation and collection throughput,
// and map lookups. Run under `valgrind --tool=callgrind` for repeatable
// instruction counts (bench/core.sh does), or plainly for wall time.
//
//   vx_bench_core alloc|collect|map_qstr|map_int [iterations]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxstate.h"
#include "supervisor/port_heap.h"

static const size_t heap_size = 256 * 1024;

static void vm_start(void **heap) {
    *heap = port_malloc(heap_size, false);
    gc_init(*heap, static_cast<char *>(*heap) + heap_size);
    static unsigned char pystack[2048];
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_stack_set_limit(64 * 1024);
    vx_init();
}

// Small allocations that become garbage at once: a collection runs whenever
// the heap fills up.
static vx_uint_t bench_alloc(long n) {
    vx_uint_t sum = 0;
    for (long i = 0; i < n; i++) {
        void *p = m_malloc(16 + (i & 3) * 16);
        sum += (vx_uint_t)p;
    }
    return sum;
}

// Collections of a heap holding a live structure of 2000 two-item tuples.
static vx_uint_t bench_collect(long n) {
    vx_obj_t keep = vx_obj_new_list(0, nullptr);
    VX_STATE_VM(sys_mutable)[1] = keep;
    for (int i = 0; i < 2000; i++) {
        vx_obj_t pair[2] = {VX_OBJ_NEW_SMALL_INT(i), keep};
        vx_obj_list_append(keep, vx_obj_new_tuple(2, pair));
    }
    for (long i = 0; i < n; i++) {
        gc_collect();
    }
    gc_info_t info;
    gc_info(&info);
    return info.used;
}

// Lookups in a 100-entry map with interned keys (attribute and global style).
static vx_uint_t bench_map_qstr(long n) {
    vx_map_t map;
    vx_map_init(&map, 0);
    qstr keys[100];
    for (int i = 0; i < 100; i++) {
        char name[24];
        snprintf(name, sizeof(name), "name_%d", i);
        keys[i] = qstr_from_str(name);
        vx_map_lookup(&map, VX_OBJ_NEW_QSTR(keys[i]), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = VX_OBJ_NEW_SMALL_INT(i);
    }
    vx_uint_t sum = 0;
    for (long i = 0; i < n; i++) {
        sum += vx_map_lookup(&map, VX_OBJ_NEW_QSTR(keys[(i * 7) % 100]), VX_MAP_LOOKUP)->value;
    }
    return sum;
}

// Lookups in a 1000-entry map with integer keys (dictionary style).
static vx_uint_t bench_map_int(long n) {
    vx_map_t map;
    vx_map_init(&map, 0);
    for (int i = 0; i < 1000; i++) {
        vx_map_lookup(&map, VX_OBJ_NEW_SMALL_INT(i * 3), VX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = VX_OBJ_NEW_SMALL_INT(i);
    }
    vx_uint_t sum = 0;
    for (long i = 0; i < n; i++) {
        sum += vx_map_lookup(&map, VX_OBJ_NEW_SMALL_INT(((i * 7) % 1000) * 3), VX_MAP_LOOKUP)->value;
    }
    return sum;
}

int main(int argc, char **argv) {
    vx_stack_ctrl_init();
    if (argc < 2) {
        fprintf(stderr, "usage: %s alloc|collect|map_qstr|map_int [iterations]\n", argv[0]);
        return 2;
    }
    long n = argc > 2 ? atol(argv[2]) : 1000000;
    void *heap;
    vm_start(&heap);
    struct {
        const char *name;
        vx_uint_t (*fn)(long);
    } benches[] = {
        {"alloc", bench_alloc}, {"collect", bench_collect}, {"map_qstr", bench_map_qstr}, {"map_int", bench_map_int},
    };
    for (auto &b : benches) {
        if (strcmp(b.name, argv[1]) == 0) {
            nlr_buf_t nlr;
            if (nlr_push(&nlr) == 0) {
                auto t0 = std::chrono::steady_clock::now();
                vx_uint_t check = b.fn(n);
                auto t1 = std::chrono::steady_clock::now();
                nlr_pop();
                double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / (double)n;
                printf("%s: %ld iterations, %.1f ns each (check %u)\n", b.name, n, ns, (unsigned)check);
                return 0;
            }
            fprintf(stderr, "raised\n");
            return 1;
        }
    }
    fprintf(stderr, "unknown benchmark %s\n", argv[1]);
    return 2;
}
