// The name cache's life cycle (the lookups that use it are in
// py/objtype.cpp and py/runtime.cpp).
#include <cstring>

#include "py/namecache.h"

static_assert(QSTR_MAX_NUMBER < (1u << (32 - VX_NAME_CACHE_STAMP_BITS)), "a qstr must fit an entry's tag");

// Forgets every entry and every watched map: at the start of a run, whose
// heap may put new objects where the last run's were.
void vx_name_cache_reset() {
    memset(VX_STATE_VM(name_cache), 0, sizeof(VX_STATE_VM(name_cache)));
    memset(VX_STATE_VM(name_cache_filter), 0, sizeof(VX_STATE_VM(name_cache_filter)));
    VX_STATE_VM(name_cache_stamp) = 1;
}

// Retires every entry. When the stamp wraps, the entries are cleared first,
// so that none made under the stamp now coming round again can match.
void vx_name_cache_invalidate() {
    uint16_t stamp = (VX_STATE_VM(name_cache_stamp) + 1) & ((1u << VX_NAME_CACHE_STAMP_BITS) - 1);
    if (stamp == 0) {
        memset(VX_STATE_VM(name_cache), 0, sizeof(VX_STATE_VM(name_cache)));
        stamp = 1;
    }
    VX_STATE_VM(name_cache_stamp) = stamp;
}
