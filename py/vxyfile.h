// Compiled module files (.vxy): a module's interned strings, constants and
// the tree of raw codes, ready to run without the compiler.
//
//   header   magic 'V', version 6, features (bits 1..0 sub-version 3; native
//            architecture (features >> 2) & 0x2f, 0 for bytecode; bit 6
//            architecture flags follow), small-int bits (at most 31)
//   n_qstr, n_obj                        unsigned varints
//   qstrs    n_qstr varints b: odd, the static-pool string b >> 1; even,
//            b >> 1 bytes of text and a 0 byte
//   objects  n_obj entries: a kind byte and its data
//   raw code varint (length << 3) | (has_children << 2) | kind (0, bytecode),
//            length bytes of bytecode, then (if has_children) a count and
//            that many raw codes
#pragma once

#include "py/emitglue.h"
#include "py/reader.h"

#define VX_VXY_MAGIC (0x56)
#define VX_VXY_MAGIC_OMBREL (0x4f)
#define VX_VXY_VERSION (6)
#define VX_VXY_SUB_VERSION (3)
#define VX_VXY_SMALL_INT_BITS (31)
#define VX_VXY_FEATURE_ARCH_FLAGS (0x40)
#define VX_VXY_FEATURE_DECODE_ARCH(f) (((f) >> 2) & 0x2f)
#define VX_VXY_FEATURE_DECODE_SUB_VERSION(f) ((f) & 3)
// sys.implementation._vxy: the version with the sub-version above it.
#define VX_VXY_SYS_IMPL (VX_VXY_VERSION | (VX_VXY_SUB_VERSION << 8))

// Kinds of the constant objects.
enum {
    VX_VXY_OBJ_NONE = 1,
    VX_VXY_OBJ_FALSE = 2,
    VX_VXY_OBJ_TRUE = 3,
    VX_VXY_OBJ_ELLIPSIS = 4,
    VX_VXY_OBJ_STR = 5,
    VX_VXY_OBJ_BYTES = 6,
    VX_VXY_OBJ_INT = 7,
    VX_VXY_OBJ_FLOAT = 8,
    VX_VXY_OBJ_COMPLEX = 9,
    VX_VXY_OBJ_TUPLE = 10,
};

// Reads a compiled file through reader into context (whose module is already
// set) and returns the module body's raw code. The reader is closed on every
// path. Anything malformed raises ValueError "incompatible .vxy file".
vx_raw_code_t *vx_raw_code_load(vx_reader_t *reader, vx_module_context_t *context);
vx_raw_code_t *vx_raw_code_load_file(qstr file_name, vx_module_context_t *context);
// The same from a buffer (the caller keeps it).
vx_raw_code_t *vx_raw_code_load_mem(const byte *buf, size_t len, vx_module_context_t *context);
