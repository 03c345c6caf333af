// Fuzz target for text reads: arbitrary bytes read as text through every
// read method, from a file opened with open-style modes on a FAT volume
// (VfsFat over a bytearray-backed Python block device, so the files' own
// read and line paths run), from io.StringIO, and from a serial-like text
// stream that hands out a few bytes at a time with EAGAIN in between (the
// generic methods' partial-read paths). Every str that comes out must be
// valid UTF-8, and is then indexed, sliced, iterated, searched, formatted
// and printed. A UnicodeError (or OSError) from a read is an accepted
// outcome; an invalid str, a failed assertion, a crash, a sanitizer report
// or a hang is a bug.
//
// Input: one byte n, then n operation bytes (low 3 bits the method, the
// rest its size), then the serial stream's chunk size and EAGAIN period,
// then the content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/moderrno.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "py/vxprint.h"
#include "tests/host/host_port.h"

// The filesystem layer's links to the supervisor: Python may always write
// here, and volumes get a fixed serial number.
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs) {
    (void)vfs;
    return true;
}
void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable) {
    (void)vfs;
    (void)usb_writable;
}
uint32_t make_volid() {
    return 0x12345678;
}

namespace {

// A text stream over a copy of the content, handing out at most `chunk`
// bytes per read and answering EAGAIN on every `period`-th read.
struct drip_obj_t {
    vx_obj_base_t base;
    const byte *data;
    size_t len, pos;
    unsigned chunk, period, calls;
};

vx_uint_t drip_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    drip_obj_t *d = VX_OBJ_TO_PTR<drip_obj_t>(self_in);
    if (d->period != 0 && ++d->calls % d->period == 0) {
        *errcode = VX_EAGAIN;
        return VX_STREAM_ERROR;
    }
    size_t n = d->len - d->pos;
    if (n > size) {
        n = size;
    }
    if (n > d->chunk) {
        n = d->chunk;
    }
    memcpy(buf, d->data + d->pos, n);
    d->pos += n;
    return n;
}

const vx_stream_p_t drip_stream_p = {VX_STREAM_PROTOCOL_ID, drip_read, nullptr, nullptr, 1, 0, 0, 0};

const vx_rom_map_elem_t drip_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_read), VX_ROM_PTR(&vx_stream_read_obj)},
    {VX_ROM_QSTR(VX_QSTR_readline), VX_ROM_PTR(&vx_stream_unbuffered_readline_obj)},
    {VX_ROM_QSTR(VX_QSTR_readlines), VX_ROM_PTR(&vx_stream_unbuffered_readlines_obj)},
};
VX_DEFINE_CONST_DICT(drip_locals, drip_locals_table);

}  // namespace

// (Type records are aliases, which need names outside the unnamed namespace.)
VX_DEFINE_CONST_OBJ_TYPE(fuzz_drip_type, VX_QSTR_TextIOWrapper, TYPE_FLAG_ITER_IS_STREAM,
    vx_slot_iter(&vx_stream_iter_custom),
    vx_slot_protocol(&drip_stream_p),
    vx_slot_locals_dict(&drip_locals));

namespace {

// drip(data, chunk, period)
vx_obj_t drip_new(vx_obj_t data, vx_obj_t chunk, vx_obj_t period) {
    drip_obj_t *d = vx_obj_malloc(drip_obj_t, &fuzz_drip_type);
    d->data = vx_obj_str_data(data, &d->len);
    d->pos = 0;
    d->chunk = (unsigned)vx_obj_get_int(chunk);
    d->period = (unsigned)vx_obj_get_int(period);
    d->calls = 0;
    return VX_OBJ_FROM_PTR(d);
}
VX_DEFINE_CONST_FUN_OBJ_3(drip_new_obj, drip_new);

// valid(s): aborts unless s is a str holding valid UTF-8.
vx_obj_t valid(vx_obj_t s) {
    if (!vx_obj_is_str(s)) {
        abort();
    }
    size_t len;
    const byte *p = vx_obj_str_data(s, &len);
    if (!unicode_encoding_check(VX_ENCODING_UTF8, p, len) || p[len] != 0) {
        abort();
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_1(valid_obj, valid);

const char harness[] =
    "import io\n"
    "class Dev:\n"
    "    def __init__(self, n):\n"
    "        self.data = bytearray(n * 512)\n"
    "    def readblocks(self, n, buf):\n"
    "        buf[:] = self.data[n * 512:n * 512 + len(buf)]\n"
    "    def writeblocks(self, n, buf):\n"
    "        self.data[n * 512:n * 512 + len(buf)] = buf\n"
    "    def ioctl(self, op, arg):\n"
    "        return len(self.data) // 512 if op == 4 else None\n"
    "def check(s):\n"
    "    valid(s)\n"
    "    n = len(s)\n"
    "    chars = [c for c in s]\n"
    "    assert len(chars) == n and ''.join(chars) == s\n"
    "    for i in range(n):\n"
    "        assert s[i] == chars[i] and s[-1 - i] == chars[n - 1 - i] and len(s[i]) == 1\n"
    "    assert s[1:4] + s[4:] == s[1:] and s[:-1] + s[-1:] == s\n"
    "    assert s.encode().decode() == s and str(s.encode(), 'utf-8') == s\n"
    "    if n:\n"
    "        assert s.find(s[-1]) >= 0 and s.index(s[0]) == 0 and s.count(s[0]) >= 1\n"
    "    '%s|%r' % (s, s)\n"
    "    '{}{!r:>5}'.format(s, s)\n"
    "    s.split(); s.splitlines(True); s.upper(); s.strip(); s.replace('a', 'bc'); hash(s)\n"
    "    valid(repr(s))\n"
    "    print(s, repr(s))\n"
    "def reads(f, ops):\n"
    "    for op in ops:\n"
    "        kind = op & 7\n"
    "        n = op >> 3\n"
    "        try:\n"
    "            if kind == 0:\n"
    "                r = f.read()\n"
    "            elif kind == 1:\n"
    "                r = f.read(n)\n"
    "            elif kind == 2:\n"
    "                r = f.readline()\n"
    "            elif kind == 3:\n"
    "                r = f.readline(n)\n"
    "            elif kind == 4:\n"
    "                r = f.readlines()\n"
    "            elif kind == 5:\n"
    "                r = next(f)\n"
    "            elif kind == 6:\n"
    "                r = f.seek(n) if hasattr(f, 'seek') else None\n"
    "            else:\n"
    "                r = [line for line in f]\n"
    "        except (UnicodeError, OSError, StopIteration):\n"
    "            continue\n"
    "        if isinstance(r, list):\n"
    "            for x in r:\n"
    "                check(x)\n"
    "        elif isinstance(r, str):\n"
    "            check(r)\n"
    "def run(data, ops, chunk, period):\n"
    "    d = Dev(128)\n"
    "    VfsFat.mkfs(d)\n"
    "    v = VfsFat(d)\n"
    "    with v.open('/t', 'wb') as f:\n"
    "        f.write(data)\n"
    "    for mode in ('r', 'rt', 'r+'):\n"
    "        with v.open('/t', mode) as f:\n"
    "            reads(f, ops)\n"
    "    reads(io.StringIO(data), ops)\n"
    "    reads(drip(data, chunk, period), ops)\n"
    "    reads(drip(data, 1, 0), ops)\n";

void to_stderr(void *data, const char *str, size_t len) {
    (void)data;
    fwrite(str, 1, len, stderr);
}
const vx_print_t stderr_print = {nullptr, to_stderr};

void discard_console(const char *str, size_t len) {
    volatile char sink = 0;
    for (size_t i = 0; i < len; i++) {
        sink ^= str[i];
    }
    (void)sink;
}

const size_t heap_size = 512 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) {
        return 0;
    }
    size_t n_ops = data[0] % 24;
    if (size < 3 + n_ops) {
        return 0;
    }
    const uint8_t *ops = data + 1;
    unsigned chunk = 1 + data[1 + n_ops] % 8;
    unsigned period = data[2 + n_ops] % 5;
    const uint8_t *content = data + 3 + n_ops;
    size_t content_len = size - 3 - n_ops;
    if (content_len > 8192) {
        return 0;
    }

    static void *heap = malloc(heap_size);
    host_console_sink = discard_console;
    static unsigned char pystack[4096] __attribute__((aligned(8)));
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_store_global(qstr_from_str("VfsFat"), VX_OBJ_FROM_PTR(&vx_fat_vfs_type));
        vx_store_global(qstr_from_str("drip"), VX_OBJ_FROM_PTR(&drip_new_obj));
        vx_store_global(qstr_from_str("valid"), VX_OBJ_FROM_PTR(&valid_obj));
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, harness, sizeof harness - 1, 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_call_function_0(vx_compile(&tree, VX_QSTR__lt_string_gt_, false));
        vx_obj_t args[4] = {vx_obj_new_bytes(content, content_len), vx_obj_new_bytes(ops, n_ops),
                            VX_OBJ_NEW_SMALL_INT(chunk), VX_OBJ_NEW_SMALL_INT(period)};
        vx_call_function_n_kw(vx_load_global(qstr_from_str("run")), 4, 0, args);
        nlr_pop();
    } else {
        // Any exception escaping the harness (an assertion in check, a
        // MemoryError, an error from the volume) is a fault.
        vx_obj_print_exception(&stderr_print, VX_OBJ_FROM_PTR(nlr.ret_val));
        abort();
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
