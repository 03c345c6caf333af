// The virtual filesystem as the interpreter core sees it: what import asks
// about a path. The filesystem layer defines these; until it is linked in,
// the fallbacks in extmod/vfs_fallback.cpp report that nothing exists.
#pragma once

#include "py/obj.h"

// What a path names, for import and for the program search at start-up.
enum vx_import_stat_t {
    VX_IMPORT_STAT_NO_EXIST = 0,
    VX_IMPORT_STAT_DIR = 1,
    VX_IMPORT_STAT_FILE = 2,
};

// The kind of entry at path (a NUL-terminated absolute or relative path).
vx_import_stat_t vx_vfs_import_stat(const char *path);
