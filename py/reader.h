// Byte sources for the compiler front end.
//
// A reader hands out one byte at a time; the lexer pulls its whole input
// through it, so source text from memory (prompt lines, exec/eval strings) and
// from files (imports, code.py) takes the same path.
#pragma once

#include "py/obj.h"

// What readbyte returns once the input is used up. It keeps returning it.
#define VX_READER_EOF ((vx_uint_t)(-1))

struct vx_reader_t {
    void *data;
    vx_uint_t (*readbyte)(void *data);
    void (*close)(void *data);
};

// Reader over a byte buffer. free_len says who owns the buffer: 0, the caller;
// all ones, read-only memory; anything else, the reader (freed on close, the
// value being the buffer's size).
struct vx_reader_mem_t {
    size_t free_len;
    const byte *beg;
    const byte *cur;
    const byte *end;
};

void vx_reader_new_mem(vx_reader_t *reader, const byte *buf, size_t len, size_t free_len);

// Reader over a file; the virtual filesystem provides it.
void vx_reader_new_file(vx_reader_t *reader, qstr filename);
