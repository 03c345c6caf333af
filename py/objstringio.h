// In-memory streams: io.StringIO (reads give str) and io.BytesIO (bytes).
#pragma once

#include "py/obj.h"

// The content lives in vstr; a str or bytes given to the constructor is
// referenced without copying (ref_obj keeps it alive) until the first write.
struct vx_obj_stringio_t {
    vx_obj_base_t base;
    vstr_t vstr;       // buf is null once closed
    vx_uint_t pos;     // may lie past the end; a write there fills the gap with zeros
    vx_obj_t ref_obj;  // the object whose bytes vstr refers to, or null
};

extern const vx_obj_type_t vx_type_stringio;
extern const vx_obj_type_t vx_type_bytesio;
