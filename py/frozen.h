// Python modules compiled into the firmware: compiled module files (.vxy)
// in read-only data, found by import under a root that no file system
// path can name, after the files on sys.path and the extensible built-ins.
// A user's own file of the same name on sys.path therefore takes their place.
#pragma once

#include "extmod/vfs.h"
#include "py/obj.h"

// The root of the frozen files in import paths: '<' and '>' are not allowed
// in FAT names, so no file on the drive can be mistaken for one.
#define VX_FROZEN_ROOT "<frozen>"

struct vx_frozen_file_t {
    const char *path;  // relative to the root, e.g. "asyncio/core.vxy"
    const byte *data;
    uint32_t len;
};

// The frozen files of this build (none in a build of the core alone; the
// firmware's generated table takes the place of that empty one).
const vx_frozen_file_t *vx_frozen_files(size_t *count);

// Whether a path (below the root) is a frozen file, a directory of them, or
// nothing.
vx_import_stat_t vx_frozen_stat(const char *path);
// The frozen file at path (below the root), or null.
const vx_frozen_file_t *vx_frozen_find(const char *path);
