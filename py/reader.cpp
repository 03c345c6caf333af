// The memory reader: a byte buffer handed out one byte at a time.
#include "py/reader.h"

static vx_uint_t mem_readbyte(void *data) {
    vx_reader_mem_t *reader = static_cast<vx_reader_mem_t *>(data);
    if (reader->cur < reader->end) {
        return *reader->cur++;
    }
    return VX_READER_EOF;
}

// Frees the buffer only when the reader owns it (free_len neither 0 nor all
// ones), then the record.
static void mem_close(void *data) {
    vx_reader_mem_t *reader = static_cast<vx_reader_mem_t *>(data);
    if (reader->free_len != 0 && reader->free_len != (size_t)-1) {
        m_del(char, const_cast<byte *>(reader->beg), reader->free_len);
    }
    m_del_obj(vx_reader_mem_t, reader);
}

void vx_reader_new_mem(vx_reader_t *reader, const byte *buf, size_t len, size_t free_len) {
    vx_reader_mem_t *rm = m_new_obj(vx_reader_mem_t);
    rm->free_len = free_len;
    rm->beg = buf;
    rm->cur = buf;
    rm->end = buf + len;
    reader->data = rm;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}
