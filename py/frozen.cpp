// Lookups in the table of frozen files.
#include "py/frozen.h"

#include <cstring>

// The core alone has no frozen files; the firmware's generated table
// (tools/makefrozen.py) defines the strong version of this function.
__attribute__((weak)) const vx_frozen_file_t *vx_frozen_files(size_t *count) {
    *count = 0;
    return nullptr;
}

const vx_frozen_file_t *vx_frozen_find(const char *path) {
    size_t n;
    const vx_frozen_file_t *files = vx_frozen_files(&n);
    for (size_t i = 0; i < n; i++) {
        if (strcmp(files[i].path, path) == 0) {
            return &files[i];
        }
    }
    return nullptr;
}

vx_import_stat_t vx_frozen_stat(const char *path) {
    size_t n;
    const vx_frozen_file_t *files = vx_frozen_files(&n);
    size_t len = strlen(path);
    for (size_t i = 0; i < n; i++) {
        const char *p = files[i].path;
        if (strncmp(p, path, len) != 0) {
            continue;
        }
        if (p[len] == '\0') {
            return VX_IMPORT_STAT_FILE;
        }
        if (p[len] == '/') {
            return VX_IMPORT_STAT_DIR;
        }
    }
    return VX_IMPORT_STAT_NO_EXIST;
}
