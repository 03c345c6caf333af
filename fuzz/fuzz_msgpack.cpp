// Fuzz target for the MessagePack reader: every input is a stream of packed
// values read until it ends or raises (with arrays as lists or tuples and
// with or without an extension hook, by the first byte). Every value read
// is packed again, and what packs must read back. A raise is an accepted
// outcome for the input; a crash, a sanitizer report, a hang, or a packed
// value that cannot be read back is a bug.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "py/builtin.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "shared-bindings/msgpack/__init__.h"
#include "tests/host/host_port.h"

// A stream over bytes in memory: reads from the input, writes append to a
// growing buffer (on the Python heap).
struct mem_stream_t {
    vx_obj_base_t base;
    const uint8_t *data;
    size_t len;
    size_t pos;
};

static vx_uint_t mem_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    mem_stream_t *self = VX_OBJ_TO_PTR<mem_stream_t>(self_in);
    size_t n = self->len - self->pos < size ? self->len - self->pos : size;
    memcpy(buf, self->data + self->pos, n);
    self->pos += n;
    return n;
}

static vx_uint_t mem_write(vx_obj_t self_in, const void *buf, vx_uint_t size, int *errcode) {
    mem_stream_t *self = VX_OBJ_TO_PTR<mem_stream_t>(self_in);
    uint8_t *grown = static_cast<uint8_t *>(m_realloc(const_cast<uint8_t *>(self->data), self->len + size));
    memcpy(grown + self->len, buf, size);
    self->data = grown;
    self->len += size;
    return size;
}

static const vx_stream_p_t mem_stream_p = {VX_STREAM_PROTOCOL_ID, mem_read, mem_write, nullptr};

VX_DEFINE_CONST_OBJ_TYPE(mem_stream_type, VX_QSTR_stream, 0, vx_slot_protocol(&mem_stream_p));

static vx_obj_t mem_stream(const uint8_t *data, size_t len) {
    mem_stream_t *s = vx_obj_malloc(mem_stream_t, &mem_stream_type);
    s->data = data;
    s->len = len;
    s->pos = 0;
    return VX_OBJ_FROM_PTR(s);
}

static vx_obj_t hook(vx_obj_t code, vx_obj_t data) {
    vx_obj_t items[2] = {code, data};
    return vx_obj_new_tuple(2, items);
}
static VX_DEFINE_CONST_FUN_OBJ_2(hook_obj, hook);

static void discard_console(const char *str, size_t len) {}

static const size_t heap_size = 1024 * 1024;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static void *heap = malloc(heap_size);
    host_console_sink = discard_console;
    static unsigned char pystack[2048];
    if (size == 0) {
        return 0;
    }
    uint8_t flags = data[0];
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    vx_obj_t in = VX_OBJ_NULL;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        in = mem_stream(data + 1, size - 1);
        nlr_pop();
    }
    for (int i = 0; in != VX_OBJ_NULL && i < 64; i++) {
        vx_obj_t value = VX_OBJ_NULL;
        if (nlr_push(&nlr) == 0) {
            value = common_hal_msgpack_unpack(in, (flags & 1) ? VX_OBJ_FROM_PTR(&hook_obj) : VX_OBJ_NULL, !(flags & 2));
            nlr_pop();
        } else {
            break;
        }
        vx_obj_t out = VX_OBJ_NULL;
        if (nlr_push(&nlr) == 0) {
            out = mem_stream(nullptr, 0);
            common_hal_msgpack_pack(value, out, VX_OBJ_NULL);
            nlr_pop();
        } else {
            continue;  // not every value read can be packed (big integers)
        }
        // As tuples: keys that were tuples (or hook results) stay hashable.
        if (nlr_push(&nlr) == 0) {
            common_hal_msgpack_unpack(out, VX_OBJ_NULL, false);
            nlr_pop();
        } else {
            abort();  // what was packed must read back
        }
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
