// Files on a FAT volume: FileIO (binary) and TextIOWrapper (text), stream
// objects over the library's open-file record, and VfsFat.open.
#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/moderrno.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vxprint.h"

// Wraps the FAT library's open-file record in a Python stream object and opens such objects from a
// path and a mode string. fat_vfs_open checks the mode, allocates the object and opens the record
// inside it; after that the generic stream methods reach the file through the read, write and
// ioctl callbacks, which both types share. Those callbacks report failure by returning
// VX_STREAM_ERROR with an errno, while fat_vfs_open raises. A null fp.fs marks a record that needs
// no closing: the failed-open path sets it and the close request tests it.
struct pyb_file_obj_t {
    vx_obj_base_t base;
    vx_obj_t vfs;  // keeps the volume (and its block device) alive
    fat_file_t fp;
};

// Serves both types: the name comes from the object's own type, so it prints as io.FileIO or
// io.TextIOWrapper.
static void file_obj_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    (void)kind;
    vx_printf(print, "<io.%q %p>", (qstr)vx_obj_get_type(self_in)->name, VX_OBJ_TO_PTR<void>(self_in));
}

// The errno of a failed library call on the file; an exception a Python
// block device raised during it is raised instead.
static int file_error(pyb_file_obj_t *self, fat_result_t res) {
    vx_vfs_blockdev_raise_pending(&VX_OBJ_TO_PTR<fs_user_mount_t>(self->vfs)->blockdev);
    return vx_fresult_to_errno(res);
}

static vx_uint_t file_obj_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    pyb_file_obj_t *self = VX_OBJ_TO_PTR<pyb_file_obj_t>(self_in);
    uint32_t sz_out;
    fat_result_t res = f_read(&self->fp, buf, (uint32_t)size, &sz_out);
    if (res != FR_OK) {
        *errcode = file_error(self, res);
        return VX_STREAM_ERROR;
    }
    return sz_out;
}

// A write that stores fewer bytes than asked ran out of space.
static vx_uint_t file_obj_write(vx_obj_t self_in, const void *buf, vx_uint_t size, int *errcode) {
    pyb_file_obj_t *self = VX_OBJ_TO_PTR<pyb_file_obj_t>(self_in);
    uint32_t sz_out;
    fat_result_t res = f_write(&self->fp, buf, (uint32_t)size, &sz_out);
    if (res != FR_OK) {
        *errcode = file_error(self, res);
        return VX_STREAM_ERROR;
    }
    if (sz_out != size) {
        *errcode = VX_ENOSPC;
        return VX_STREAM_ERROR;
    }
    return sz_out;
}

// Seeks relative to the start, the position or the end. A position before
// the start is refused (as a huge unsigned offset it would make a writable
// file grow to fill the volume).
static vx_uint_t file_obj_seek(pyb_file_obj_t *self, vx_stream_seek_t *s, int *errcode) {
    int64_t base;
    switch (s->whence) {
        case 0:
            base = 0;
            break;
        case 1:
            base = f_tell(&self->fp);
            break;
        case 2:
            base = f_size(&self->fp);
            break;
        default:
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
    }
    int64_t pos = base + s->offset;
    if (pos < 0 || pos > (int64_t)0x7FFFFFFF) {
        *errcode = VX_EINVAL;
        return VX_STREAM_ERROR;
    }
    fat_result_t res;
    uint32_t size = f_size(&self->fp);
    if ((uint32_t)pos > size && (self->fp.flag & FAT_WRITE) && self->fp.fs != nullptr) {
        // A writable file grows to a position past its end; the new part
        // is written as zeros, or it would show whatever the clusters held
        // before (old data of deleted files, erased flash).
        res = f_lseek(&self->fp, size);
        while (res == FR_OK && size < (uint32_t)pos) {
            static const uint8_t zeros[FAT_SECTOR_SIZE] = {};
            uint32_t n = (uint32_t)pos - size < sizeof zeros ? (uint32_t)pos - size : (uint32_t)sizeof zeros;
            uint32_t written;
            res = f_write(&self->fp, zeros, n, &written);
            if (res == FR_OK && written != n) {
                *errcode = VX_ENOSPC;
                return VX_STREAM_ERROR;
            }
            size += n;
        }
    } else {
        res = f_lseek(&self->fp, (uint32_t)pos);
    }
    if (res != FR_OK) {
        *errcode = file_error(self, res);
        return VX_STREAM_ERROR;
    }
    s->offset = (vx_off_t)f_tell(&self->fp);
    return 0;
}

static vx_uint_t file_obj_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    pyb_file_obj_t *self = VX_OBJ_TO_PTR<pyb_file_obj_t>(self_in);
    fat_result_t res;
    switch (request) {
        case VX_STREAM_SEEK:
            return file_obj_seek(self, reinterpret_cast<vx_stream_seek_t *>(arg), errcode);
        case VX_STREAM_POLL:
            // A file never has to wait: always readable and writable.
            return arg & (VX_STREAM_POLL_RD | VX_STREAM_POLL_WR);
        case VX_STREAM_FLUSH:
            res = f_sync(&self->fp);
            break;
        case VX_STREAM_CLOSE:
            if (self->fp.fs == nullptr) {
                return 0;
            }
            res = f_close(&self->fp);
            self->fp.cltbl = nullptr;
            break;
        default:
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
    }
    if (res != FR_OK) {
        *errcode = vx_fresult_to_errno(res);
        return VX_STREAM_ERROR;
    }
    return 0;
}

// ---- Reads straight from the library --------------------------------------
//
// Files are the streams read most, so read() and lines are taken from the
// file without the byte-at-a-time loop of the generic methods: read() makes
// one buffer of the exact length left, and a line is copied by the library
// from its sector buffer up to the line end. A text read or line of a given
// size counts characters, which the generic methods do.

// Bytes of a line read into the frame first: a line that fits becomes its
// result in one allocation.
#define FILE_LINE_CHUNK (128)

VX_NORETURN static void raise_file_error(pyb_file_obj_t *self, fat_result_t res) {
    vx_raise_OSError(file_error(self, res));
}

// One line, at most max bytes (negative: no limit).
static vx_obj_t file_read_line(vx_obj_t self_in, vx_int_t max) {
    pyb_file_obj_t *self = VX_OBJ_TO_PTR<pyb_file_obj_t>(self_in);
    const vx_stream_p_t *stream_p = vx_get_stream(self_in);
    char local[FILE_LINE_CHUNK];
    uint32_t want = max >= 0 && (size_t)max < sizeof local ? (uint32_t)max : (uint32_t)sizeof local;
    uint32_t got;
    fat_result_t res = f_read_line(&self->fp, local, want, &got);
    if (res != FR_OK) {
        raise_file_error(self, res);
    }
    if (got < want || (vx_int_t)got == max || local[got - 1] == '\n') {
        return vx_stream_result(stream_p, reinterpret_cast<const byte *>(local), got);
    }
    // A longer line goes on in a buffer that doubles.
    vstr_t vstr;
    vstr_init(&vstr, 2 * sizeof local);
    memcpy(vstr.buf, local, got);
    vstr.len = got;
    for (;;) {
        if (vstr.len == vstr.alloc) {
            vstr_extend(&vstr, vstr.alloc);
        }
        size_t room = vstr.alloc - vstr.len;
        if (max >= 0 && room > (size_t)max - vstr.len) {
            room = (size_t)max - vstr.len;
        }
        res = f_read_line(&self->fp, vstr.buf + vstr.len, (uint32_t)room, &got);
        if (res != FR_OK) {
            vstr_clear(&vstr);
            raise_file_error(self, res);
        }
        vstr.len += got;
        if (got < room || vstr.buf[vstr.len - 1] == '\n' || vstr.len == (size_t)max) {
            break;
        }
    }
    return vx_stream_result_from_vstr(stream_p, &vstr);
}

static vx_obj_t file_obj_readline(size_t n_args, const vx_obj_t *args) {
    vx_int_t max = -1;
    if (n_args > 1 && args[1] != vx_const_none) {
        max = vx_obj_get_int(args[1]);
    }
    if (max >= 0 && vx_get_stream(args[0])->is_text) {
        return vx_stream_readline(args[0], max);
    }
    return file_read_line(args[0], max);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(file_obj_readline_obj, 1, 2, file_obj_readline);

static vx_obj_t file_obj_readlines(vx_obj_t self_in) {
    vx_obj_t lines = vx_obj_new_list(0, nullptr);
    for (;;) {
        vx_obj_t line = file_read_line(self_in, -1);
        size_t len;
        vx_obj_str_data(line, &len);
        if (len == 0) {
            return lines;
        }
        vx_obj_list_append(lines, line);
    }
}
static VX_DEFINE_CONST_FUN_OBJ_1(file_obj_readlines_obj, file_obj_readlines);

static vx_obj_t file_obj_iternext(vx_obj_t self_in) {
    vx_obj_t line = file_read_line(self_in, -1);
    size_t len;
    vx_obj_str_data(line, &len);
    return len == 0 ? VX_OBJ_STOP_ITERATION : line;
}

static const vx_getiter_iternext_custom_t file_obj_iter = {nullptr, file_obj_iternext};

static vx_obj_t file_obj_read_method(size_t n_args, const vx_obj_t *args) {
    pyb_file_obj_t *self = VX_OBJ_TO_PTR<pyb_file_obj_t>(args[0]);
    const vx_stream_p_t *stream_p = vx_get_stream(args[0]);
    vx_int_t sz = -1;
    if (n_args > 1 && args[1] != vx_const_none) {
        sz = vx_obj_get_int(args[1]);
    }
    if (sz >= 0 && stream_p->is_text) {
        return vx_stream_read_obj.fun.var(n_args, args);
    }
    // A read of nothing checks that the file is open for reading before the
    // buffer is made.
    uint32_t got;
    fat_result_t res = f_read(&self->fp, nullptr, 0, &got);
    if (res != FR_OK) {
        raise_file_error(self, res);
    }
    uint32_t pos = f_tell(&self->fp), size = f_size(&self->fp);
    uint32_t left = pos < size ? size - pos : 0;
    if (sz >= 0 && (vx_uint_t)sz < left) {
        left = (uint32_t)sz;
    }
    vstr_t vstr;
    vstr_init_len(&vstr, left);
    res = f_read(&self->fp, vstr.buf, left, &got);
    if (res != FR_OK) {
        vstr_clear(&vstr);
        raise_file_error(self, res);
    }
    vstr.len = got;
    return vx_stream_result_from_vstr(stream_p, &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(file_obj_read_obj, 1, 2, file_obj_read_method);

// Finaliser for files that were never closed explicitly. The errno is dropped because there is no
// caller to report it to.
static vx_obj_t file_obj___del__(vx_obj_t self_in) {
    int errcode;
    file_obj_ioctl(self_in, VX_STREAM_CLOSE, 0, &errcode);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(file_obj___del___obj, file_obj___del__);

static vx_obj_t file_obj___enter__(vx_obj_t self_in) {
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(file_obj___enter___obj, file_obj___enter__);

static const vx_rom_map_elem_t vfs_fat_rawfile_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_read), VX_ROM_PTR(&file_obj_read_obj)},
    {VX_ROM_QSTR(VX_QSTR_readinto), VX_ROM_PTR(&vx_stream_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_readline), VX_ROM_PTR(&file_obj_readline_obj)},
    {VX_ROM_QSTR(VX_QSTR_readlines), VX_ROM_PTR(&file_obj_readlines_obj)},
    {VX_ROM_QSTR(VX_QSTR_write), VX_ROM_PTR(&vx_stream_write_obj)},
    {VX_ROM_QSTR(VX_QSTR_flush), VX_ROM_PTR(&vx_stream_flush_obj)},
    {VX_ROM_QSTR(VX_QSTR_close), VX_ROM_PTR(&vx_stream_close_obj)},
    {VX_ROM_QSTR(VX_QSTR_seek), VX_ROM_PTR(&vx_stream_seek_obj)},
    {VX_ROM_QSTR(VX_QSTR_tell), VX_ROM_PTR(&vx_stream_tell_obj)},
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&file_obj___del___obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&file_obj___enter___obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&vx_stream___exit___obj)},
};
static VX_DEFINE_CONST_DICT(vfs_fat_rawfile_locals_dict, vfs_fat_rawfile_locals_dict_table);

static const vx_stream_p_t vfs_fat_fileio_stream_p = {
    VX_STREAM_PROTOCOL_ID, file_obj_read, file_obj_write, file_obj_ioctl, 0, 0, 0, 0};

// Uses the same callbacks as the binary table, so bytes pass through unchanged in text mode too,
// with no newline translation here.
static const vx_stream_p_t vfs_fat_textio_stream_p = {
    VX_STREAM_PROTOCOL_ID, file_obj_read, file_obj_write, file_obj_ioctl, 1, 0, 0, 0};

VX_DEFINE_CONST_OBJ_TYPE(vx_type_vfs_fat_fileio, VX_QSTR_FileIO, TYPE_FLAG_ITER_IS_STREAM,
    vx_slot_print(file_obj_print),
    vx_slot_iter(&file_obj_iter),
    vx_slot_protocol(&vfs_fat_fileio_stream_p),
    vx_slot_locals_dict(&vfs_fat_rawfile_locals_dict));

VX_DEFINE_CONST_OBJ_TYPE(vx_type_vfs_fat_textio, VX_QSTR_TextIOWrapper, TYPE_FLAG_ITER_IS_STREAM,
    vx_slot_print(file_obj_print),
    vx_slot_iter(&file_obj_iter),
    vx_slot_protocol(&vfs_fat_textio_stream_p),
    vx_slot_locals_dict(&vfs_fat_rawfile_locals_dict));

// Builds the cluster link map of a file open for plain reading, so that
// seeks need not walk the cluster chain. Best effort: without memory, or
// when the map cannot be built, the file seeks the slow way.
static void enable_fast_seek(pyb_file_obj_t *o) {
    // Entry 0 gives the table's size. One entry is too small on purpose: the call fails with
    // FR_NOT_ENOUGH_CORE and leaves the size it needs in probe[0].
    uint32_t probe[1] = {1};
    o->fp.cltbl = probe;
    fat_result_t res = f_lseek(&o->fp, FAT_LSEEK_LINKMAP);
    // probe is on the stack, so the record must let go of it before this function returns.
    o->fp.cltbl = nullptr;
    if (res != FR_NOT_ENOUGH_CORE) {
        return;
    }
    uint32_t need = probe[0];
    uint32_t *tbl = m_new_maybe(uint32_t, need);
    if (tbl == nullptr) {
        return;
    }
    // The real table states its own capacity the same way before the second call fills it.
    tbl[0] = need;
    o->fp.cltbl = tbl;
    if (f_lseek(&o->fp, FAT_LSEEK_LINKMAP) != FR_OK) {
        // Detach before freeing, or later seeks would follow a pointer to freed memory.
        o->fp.cltbl = nullptr;
        m_del(uint32_t, tbl, need);
    }
}

vx_obj_t fat_vfs_open(vx_obj_t self_in, vx_obj_t path_in, vx_obj_t mode_in) {
    fs_user_mount_t *vfs = VX_OBJ_TO_PTR<fs_user_mount_t>(self_in);
    const char *path = vx_vfs_path_str(path_in);
    const char *mode_s = vx_obj_str_get_str(vx_vfs_str_arg(mode_in, VX_QSTR_mode));

    const vx_obj_type_t *type = &vx_type_vfs_fat_textio;
    uint8_t mode = 0;
    int n_kind = 0, n_bt = 0, n_plus = 0;
    bool append = false;
    // Letters may come in any order. "rb+" counts one kind, one b/t and one plus, and yields
    // FAT_READ | FAT_WRITE with the binary type.
    for (const char *m = mode_s; *m != 0; m++) {
        switch (*m) {
            case 'r':
                mode |= FAT_READ;
                n_kind++;
                break;
            case 'w':
                mode |= FAT_WRITE | FAT_CREATE_ALWAYS;
                n_kind++;
                break;
            case 'x':
                mode |= FAT_WRITE | FAT_CREATE_NEW;
                n_kind++;
                break;
            case 'a':
                mode |= FAT_WRITE | FAT_OPEN_ALWAYS;
                append = true;
                n_kind++;
                break;
            case '+':
                mode |= FAT_READ | FAT_WRITE;
                n_plus++;
                break;
            case 'b':
                type = &vx_type_vfs_fat_fileio;
                n_bt++;
                break;
            case 't':
                type = &vx_type_vfs_fat_textio;
                n_bt++;
                break;
            default:
                // The break below leaves only the switch; the negative count is what stops the
                // loop.
                n_kind = -1;
                break;
        }
        if (n_kind < 0) {
            break;
        }
    }
    // Exactly one of r, w, x and a is required, so "", "b" and "rw" are all rejected.
    if (n_kind != 1 || n_bt > 1 || n_plus > 1) {
        vx_arg_error_invalid(VX_QSTR_mode);
    }
    // Checked before f_open, since "w" would already have emptied an existing file by then.
    if ((mode & FAT_WRITE) != 0) {
        verify_fs_writable(vfs);
    }

    pyb_file_obj_t *o = vx_obj_malloc_with_finaliser(pyb_file_obj_t, type);
    o->vfs = self_in;
    fat_result_t res = f_open(&vfs->fatfs, &o->fp, path, mode);
    if (res != FR_OK) {
        // With fs null, the finaliser finds nothing to close on this object.
        o->fp.fs = nullptr;
        m_del_obj(pyb_file_obj_t, o);
        // An exception raised by a Python block device takes precedence over the library's generic
        // result.
        vx_vfs_blockdev_raise_pending(&vfs->blockdev);
        vx_raise_OSError_errno_str(vx_fresult_to_errno(res), path_in);
    }
    // Only exactly "r", with or without b or t, qualifies. A file that can be written may gain
    // clusters that a map built now would not cover.
    if (mode == FAT_READ) {
        enable_fast_seek(o);
    }
    // The end is sought once, at opening; later writes go wherever the position then is.
    if (append) {
        res = f_lseek(&o->fp, f_size(&o->fp));
    }
    // Needed even when res is FR_OK, because enable_fast_seek ignores failures and a device
    // exception could still be waiting.
    vx_vfs_blockdev_raise_pending(&vfs->blockdev);
    if (res != FR_OK) {
        f_close(&o->fp);
        vx_raise_OSError_fresult(res);
    }
    return VX_OBJ_FROM_PTR(o);
}
