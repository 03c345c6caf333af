// Stand-ins for the filesystem entry points the interpreter core calls, for
// builds without a filesystem (the core's tests, benchmarks and fuzz
// targets, and the firmware until a filesystem is mounted). They are weak:
// the filesystem layer's own definitions take their place at link time.
#include "extmod/vfs.h"
#include "py/moderrno.h"
#include "py/reader.h"
#include "py/runtime.h"

// Without a filesystem no path names anything.
__attribute__((weak)) vx_import_stat_t vx_vfs_import_stat(const char *path) {
    (void)path;
    return VX_IMPORT_STAT_NO_EXIST;
}

// Without a filesystem every file is missing.
__attribute__((weak)) void vx_reader_new_file(vx_reader_t *reader, qstr filename) {
    (void)reader;
    (void)filename;
    vx_raise_OSError(VX_ENOENT);
}

// Without a filesystem no file is ever opened: the io module's file types
// are plain names.
extern constinit const auto vx_type_vfs_fat_fileio_fallback = vx_type_build(VX_QSTR_FileIO, 0);
extern const vx_obj_type_t vx_type_vfs_fat_fileio __attribute__((weak, alias("vx_type_vfs_fat_fileio_fallback")));
extern constinit const auto vx_type_vfs_fat_textio_fallback = vx_type_build(VX_QSTR_TextIOWrapper, 0);
extern const vx_obj_type_t vx_type_vfs_fat_textio __attribute__((weak, alias("vx_type_vfs_fat_textio_fallback")));
