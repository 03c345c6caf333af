// The class lookup cache's life cycle (the lookups are in py/objtype.cpp).
#include <cstring>

#include "py/classcache.h"

static_assert(QSTR_MAX_NUMBER < (1u << (32 - VX_CLASS_CACHE_STAMP_BITS)), "a qstr must fit an entry's tag");

// Forgets every entry and every class dictionary: at the start of a run,
// whose heap may put new objects where the last run's were.
void vx_class_cache_reset() {
    memset(VX_STATE_VM(class_cache), 0, sizeof(VX_STATE_VM(class_cache)));
    memset(VX_STATE_VM(class_dict_filter), 0, sizeof(VX_STATE_VM(class_dict_filter)));
    VX_STATE_VM(class_cache_stamp) = 1;
}

// Retires every entry. When the stamp wraps, entries made under the stamp
// now coming round again are cleared first, so that none can match.
void vx_class_cache_invalidate() {
    uint16_t stamp = (VX_STATE_VM(class_cache_stamp) + 1) & ((1u << VX_CLASS_CACHE_STAMP_BITS) - 1);
    if (stamp == 0) {
        memset(VX_STATE_VM(class_cache), 0, sizeof(VX_STATE_VM(class_cache)));
        stamp = 1;
    }
    VX_STATE_VM(class_cache_stamp) = stamp;
}
