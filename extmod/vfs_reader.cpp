// Reading source files through the virtual filesystem: a byte reader over a
// file opened "rb", filled chunk by chunk (the chunk size is the stream's
// preferred buffer size within 9..255 bytes, else 25).
#include <cstring>

#include "extmod/vfs.h"
#include "py/builtin.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/stream.h"

// Feeds a source file to its consumer one byte at a time from a small buffer. vx_reader_new_file
// opens the file, picks the chunk size, reads the first chunk and installs the two callbacks;
// readbyte then refills the buffer whenever it runs out, and close releases file and buffer
// together. A chunk shorter than bufsize marks the end of the file.
struct vx_reader_vfs_t {
    vx_obj_t file;
    uint16_t bufsize;
    uint16_t buflen;
    uint16_t pos;
    byte buf[];
};

static vx_uint_t vx_reader_vfs_readbyte(void *data) {
    vx_reader_vfs_t *reader = static_cast<vx_reader_vfs_t *>(data);
    if (reader->pos >= reader->buflen) {
        // With 25-byte chunks, a 60-byte file fills 25, 25 and 10, and the 10 ends it without
        // another read. A 50-byte file needs a third read, which returns 0.
        if (reader->buflen < reader->bufsize) {
            return VX_READER_EOF;  // the last fill was short: the end
        }
        vx_handle_pending(true);
        int errcode;
        vx_uint_t n = vx_stream_rw(reader->file, reader->buf, reader->bufsize, &errcode, VX_STREAM_RW_READ);
        if (n == VX_STREAM_ERROR || n == 0) {
            // Zero stays below bufsize, so every later call returns VX_READER_EOF without reading
            // again.
            reader->buflen = 0;
            return VX_READER_EOF;
        }
        reader->buflen = (uint16_t)n;
        reader->pos = 0;
    }
    return reader->buf[reader->pos++];
}

static void vx_reader_vfs_close(void *data) {
    vx_reader_vfs_t *reader = static_cast<vx_reader_vfs_t *>(data);
    vx_stream_close(reader->file);
    m_free(reader);
}

void vx_reader_new_file(vx_reader_t *reader, qstr filename) {
    vx_obj_t args[2] = {VX_OBJ_NEW_QSTR(filename), VX_OBJ_NEW_QSTR(VX_QSTR_rb)};
    vx_obj_t file = vx_vfs_open(VX_ARRAY_SIZE(args), args, nullptr);

    const vx_stream_p_t *stream_p = vx_get_stream(file);
    int errcode = 0;
    vx_uint_t bufsize = stream_p->ioctl(file, VX_STREAM_GET_BUFFER_SIZE, 0, &errcode);
    if (bufsize == VX_STREAM_ERROR || bufsize == 0) {
        // Used when the stream does not answer the request, as with files on a FAT volume.
        bufsize = 25;
    } else if (bufsize < 9) {
        bufsize = 9;
    } else if (bufsize > 255) {
        bufsize = 255;
    }

    vx_reader_vfs_t *rf = static_cast<vx_reader_vfs_t *>(m_malloc(sizeof(vx_reader_vfs_t) + bufsize));
    rf->file = file;
    rf->bufsize = (uint16_t)bufsize;
    // Reading the first chunk here lets an unreadable file raise OSError at opening.
    vx_uint_t n = vx_stream_rw(file, rf->buf, bufsize, &errcode, VX_STREAM_RW_READ);
    if (n == VX_STREAM_ERROR) {
        vx_raise_OSError(errcode);
    }
    rf->buflen = (uint16_t)n;
    rf->pos = 0;
    reader->data = rf;
    reader->readbyte = vx_reader_vfs_readbyte;
    reader->close = vx_reader_vfs_close;
}
