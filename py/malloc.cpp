// The allocation front end: maps its flags onto the collector's and raises
// MemoryError where asked.
#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"

// Turns the M_MALLOC flags into the collector's own, with the sense of one reversed: callers ask
// for collection, while gc_alloc is told when not to collect. The other allocators call this with
// a fixed flag set, so the plain ones raise on failure and the "maybe" ones hand back null.
// Reallocation and freeing go straight to the collector. Failures that raise meet in
// m_malloc_fail, which does not return.
void *m_malloc_helper(size_t num_bytes, uint8_t flags) {
    unsigned gc_flags = 0;
    if (!(flags & M_MALLOC_FLAG_COLLECT)) {
        gc_flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    if (flags & M_MALLOC_FLAG_FINALISER) {
        gc_flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    void *ptr = gc_alloc(num_bytes, gc_flags);
    // A null result for zero bytes is not a failure, so it is returned and nothing is raised.
    if (ptr == nullptr && num_bytes != 0 && (flags & M_MALLOC_FLAG_RAISE)) {
        m_malloc_fail(num_bytes);
    }
    return ptr;
}

void *m_malloc(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_MALLOC_FLAG_RAISE | M_MALLOC_FLAG_COLLECT);
}

void *m_malloc_maybe(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_MALLOC_FLAG_COLLECT);
}

void *m_malloc_without_collect(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_MALLOC_FLAG_RAISE);
}

void *m_malloc_maybe_without_collect(size_t num_bytes) {
    return m_malloc_helper(num_bytes, 0);
}

void *m_malloc0(size_t num_bytes) {
    // Every allocation is zero-filled already.
    return m_malloc(num_bytes);
}

void *m_realloc(void *ptr, size_t new_num_bytes) {
    void *new_ptr = gc_realloc(ptr, new_num_bytes, true);
    if (new_ptr == nullptr && new_num_bytes != 0) {
        m_malloc_fail(new_num_bytes);
    }
    return new_ptr;
}

void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move) {
    return gc_realloc(ptr, new_num_bytes, allow_move);
}

void m_free(void *ptr) {
    gc_free(ptr);
}

void m_malloc_fail(size_t num_bytes) {
    if (gc_is_locked()) {
        vx_raise_msg(&vx_type_MemoryError, VX_ERROR_TEXT("memory allocation failed, heap is locked"));
    }
    vx_raise_msg_varg(&vx_type_MemoryError, VX_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
        (unsigned)num_bytes);
}
