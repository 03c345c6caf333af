// Binary files for the image and font readers.
#include "shared-bindings/displayio/file_arg.h"

#include "extmod/vfs.h"
#include "py/runtime.h"
#include "py/stream.h"

// Opens or accepts a binary stream, then reads it at chosen offsets. displayio_binary_file_arg
// raises on a bad file once, up front, by checking for a non-text stream with read and ioctl; the
// two later functions seek through ioctl and hand failures back as -1 and an error code.
vx_obj_t displayio_binary_file_arg(vx_obj_t file) {
    if (vx_obj_is_str(file)) {
        vx_obj_t args[2] = {file, VX_OBJ_NEW_QSTR(VX_QSTR_rb)};
        file = vx_call_function_n_kw(VX_OBJ_FROM_PTR(&vx_builtin_open_obj), 2, 0, args);
    }
    const vx_stream_p_t *p = vx_get_stream(file);
    if (p == nullptr || p->is_text || p->read == nullptr || p->ioctl == nullptr) {
        vx_raise_TypeError(VX_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    return file;
}

int32_t displayio_file_read_at(vx_obj_t file, uint32_t offset, void *buf, uint32_t n, int *error) {
    *error = 0;
    const vx_stream_p_t *p = vx_get_stream(file);
    vx_stream_seek_t s = {(vx_off_t)offset, 0};
    if (p == nullptr || p->ioctl(file, VX_STREAM_SEEK, reinterpret_cast<uintptr_t>(&s), error) == VX_STREAM_ERROR) {
        return -1;
    }
    uint32_t got = 0;
    // A stream may return fewer bytes than asked, so reading goes on until n bytes are in or a
    // zero-length read marks the end.
    while (got < n) {
        vx_uint_t r = p->read(file, static_cast<uint8_t *>(buf) + got, n - got, error);
        if (r == VX_STREAM_ERROR) {
            return -1;
        }
        if (r == 0) {
            break;
        }
        got += (uint32_t)r;
    }
    return (int32_t)got;
}

int32_t displayio_file_size(vx_obj_t file, int *error) {
    *error = 0;
    const vx_stream_p_t *p = vx_get_stream(file);
    vx_stream_seek_t s = {0, 2};
    if (p->ioctl(file, VX_STREAM_SEEK, reinterpret_cast<uintptr_t>(&s), error) == VX_STREAM_ERROR) {
        return -1;
    }
    // Seeking 0 bytes from the end leaves the resulting position, the file's size, in s.offset.
    int32_t size = (int32_t)s.offset;
    vx_stream_seek_t start = {0, 0};
    if (p->ioctl(file, VX_STREAM_SEEK, reinterpret_cast<uintptr_t>(&start), error) == VX_STREAM_ERROR) {
        return -1;
    }
    return size;
}
