// Runs a program with the audio modules on the interpreter core alone (no
// board), with a module `audiotest` that plays consumer to any sample source:
//
//   audiotest.pull(source, single_channel=False, channel=0)
//       one get_buffer call; appends a record to the output file (result
//       byte, sample count as 4 bytes, the samples: in single-channel mode
//       only that channel's) and returns the result
//   audiotest.drain(source, calls)    get_buffer calls, nothing recorded
//   audiotest.reset(source, single_channel=False, channel=0)
//   audiotest.array(typecode, data)   a buffer of typecode 'b' 'B' 'h' 'H'
//   audiotest.stream(path, seekable=True, chunk=0, eagain=False)
//       a binary stream over a host file: chunk > 0 reads at most that many
//       bytes at a time; eagain answers every other read with EAGAIN
//
// open(path, mode) opens host files as binary ("b" in mode) or text
// streams, standing in for the drive's files. For the reference tests
// (tests/audio/*.py) and the audio benchmarks (bench/audio.sh):
//
//   vx_audio_host PROGRAM.py OUT.bin
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "py/argcheck.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/moderrno.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/audiocore/__init__.h"
#include "supervisor/port.h"
#include "supervisor/port_heap.h"

// Runs one Python program against the audio modules and records what the sources deliver. main
// loads the program text, opens the output file, sets up heap, stack limits and interpreter, then
// hands the text to run, which compiles and calls it under an exception handler. Sources take
// their input from host-file streams or typed buffers, and the audiotest functions ask them for
// audio. pull writes through the shared g_out, so that file must be open before the program starts
// and closed after it ends.
static FILE *g_out;

// ---- Board services the audio code reaches ------------------------------------

void common_hal_mcu_disable_interrupts() {}
// The driver starts no threads and raises no interrupts of its own, so masking, waking and
// background work can all be empty.
void common_hal_mcu_enable_interrupts() {}
void port_wake_main_task() {}
void port_background_task() {}

// ---- Host files as streams -------------------------------------------------------

struct host_stream_t {
    // Stays the first member: the object pointer is used both as this struct and as its base.
    vx_obj_base_t base;
    // Null once closed; reads and seeks check for that.
    FILE *f;
    bool seekable;
    // Most bytes one read may return; 0 means no limit.
    uint32_t chunk;
    bool eagain;
    // Remembers whether the previous read was refused, so that refusals and real reads alternate.
    bool last_was_eagain;
};

static vx_uint_t host_stream_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    host_stream_t *self = VX_OBJ_TO_PTR<host_stream_t>(self_in);
    if (self->f == nullptr) {
        *errcode = VX_EBADF;
        return VX_STREAM_ERROR;
    }
    // With eagain set, reads 1, 3 and 5 fail with EAGAIN and reads 2, 4 and 6 deliver data. A
    // refused read leaves the file position alone, so the retry loses nothing.
    if (self->eagain && !self->last_was_eagain) {
        self->last_was_eagain = true;
        *errcode = VX_EAGAIN;
        return VX_STREAM_ERROR;
    }
    self->last_was_eagain = false;
    // With chunk 100, a request for 512 bytes is cut to 100 and one for 60 stays 60. Sources
    // therefore meet short reads in the middle of a file.
    if (self->chunk != 0 && size > self->chunk) {
        size = self->chunk;
    }
    // At the end of the file the count is short and then 0, without an error code.
    return fread(buf, 1, size, self->f);
}

// Every write is refused: the files are opened for reading only.
static vx_uint_t host_stream_write(vx_obj_t self_in, const void *buf, vx_uint_t size, int *errcode) {
    *errcode = VX_EINVAL;
    return VX_STREAM_ERROR;
}

// Handles close and seek. Other requests, and a seek on a closed or non-seekable stream, fall
// through to EINVAL.
static vx_uint_t host_stream_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    host_stream_t *self = VX_OBJ_TO_PTR<host_stream_t>(self_in);
    if (request == VX_STREAM_CLOSE) {
        // Closing twice succeeds and does nothing the second time. Clearing f keeps later calls
        // away from the released FILE.
        if (self->f != nullptr) {
            fclose(self->f);
            self->f = nullptr;
        }
        return 0;
    }
    if (request == VX_STREAM_SEEK && self->seekable && self->f != nullptr) {
        vx_stream_seek_t *s = reinterpret_cast<vx_stream_seek_t *>(arg);
        if (fseek(self->f, s->offset, s->whence) != 0) {
            *errcode = VX_EINVAL;
            return VX_STREAM_ERROR;
        }
        // The resulting absolute position goes back through the caller's struct: offset -128 from
        // the end of a 1000-byte file becomes 872.
        s->offset = (vx_off_t)ftell(self->f);
        return 0;
    }
    *errcode = VX_EINVAL;
    return VX_STREAM_ERROR;
}

static const vx_stream_p_t host_binary_stream_p = {
    VX_STREAM_PROTOCOL_ID, host_stream_read, host_stream_write, host_stream_ioctl, 0, 0, 0, 0};
// Same functions as the binary table; only the 1 after them, the text flag, differs.
static const vx_stream_p_t host_text_stream_p = {
    VX_STREAM_PROTOCOL_ID, host_stream_read, host_stream_write, host_stream_ioctl, 1, 0, 0, 0};

static const vx_rom_map_elem_t host_stream_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_read), VX_ROM_PTR(&vx_stream_read_obj)},
    {VX_ROM_QSTR(VX_QSTR_seek), VX_ROM_PTR(&vx_stream_seek_obj)},
    {VX_ROM_QSTR(VX_QSTR_tell), VX_ROM_PTR(&vx_stream_tell_obj)},
    {VX_ROM_QSTR(VX_QSTR_close), VX_ROM_PTR(&vx_stream_close_obj)},
};
static VX_DEFINE_CONST_DICT(host_stream_locals, host_stream_locals_table);

// The drive's file types, which the audio sources check for, are host files.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_vfs_fat_fileio, VX_QSTR_FileIO, 0, vx_slot_protocol(&host_binary_stream_p),
    vx_slot_locals_dict(&host_stream_locals));
VX_DEFINE_CONST_OBJ_TYPE(vx_type_vfs_fat_textio, VX_QSTR_TextIOWrapper, 0, vx_slot_protocol(&host_text_stream_p),
    vx_slot_locals_dict(&host_stream_locals));

// Opens the file before allocating the object, so a path that can't be opened raises without
// creating a stream. The cause isn't told apart: every failed open becomes ENOENT.
static vx_obj_t new_host_stream(vx_obj_t path, bool binary, bool seekable, uint32_t chunk, bool eagain) {
    FILE *f = fopen(vx_obj_str_get_str(path), "rb");
    if (f == nullptr) {
        vx_raise_OSError(VX_ENOENT);
    }
    host_stream_t *s = vx_obj_malloc(host_stream_t, binary ? &vx_type_vfs_fat_fileio : &vx_type_vfs_fat_textio);
    s->f = f;
    s->seekable = seekable;
    s->chunk = chunk;
    s->eagain = eagain;
    s->last_was_eagain = false;
    return VX_OBJ_FROM_PTR(s);
}

static vx_obj_t host_open(size_t n_args, const vx_obj_t *args, vx_map_t *kw_args) {
    // Only the letter b is looked for: "rb" gives the binary type, while "r" or no mode gives the
    // text type. The bytes read are the same for both.
    const char *mode = n_args > 1 ? vx_obj_str_get_str(args[1]) : "r";
    return new_host_stream(args[0], strchr(mode, 'b') != nullptr, true, 0, false);
}
extern const vx_obj_fun_builtin_var_t vx_builtin_open_obj = {
    {&vx_type_fun_builtin_var}, VX_OBJ_FUN_MAKE_SIG(1, 2, true), {.kw = host_open}};

static vx_obj_t audiotest_stream(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    static const vx_arg_t allowed[] = {
        {0, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {0, VX_ARG_BOOL, {.u_bool = true}},
        {0, VX_ARG_INT, {.u_int = 0}},
        {0, VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t a[4];
    vx_arg_parse_all(n_args, pos_args, nullptr, 4, allowed, a);
    // The values follow the order of the allowed table: path, seekable, chunk, eagain. The stream
    // is always of the binary type.
    return new_host_stream(a[0].u_obj, true, a[1].u_bool, (uint32_t)a[2].u_int, a[3].u_bool);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(audiotest_stream_obj, 1, audiotest_stream);

// ---- Typed buffers ------------------------------------------------------------------

struct typed_buffer_t {
    vx_obj_base_t base;
    int typecode;
    // Length in bytes, not in elements.
    size_t len;
    byte *data;
};

// Lends out the object's own memory without copying, so the object must outlive any use of the
// pointer.
static vx_int_t typed_buffer_get(vx_obj_t self_in, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    typed_buffer_t *self = VX_OBJ_TO_PTR<typed_buffer_t>(self_in);
    bufinfo->buf = self->data;
    bufinfo->len = self->len;
    bufinfo->typecode = self->typecode;
    return 0;
}

VX_DEFINE_CONST_OBJ_TYPE(typed_buffer_type, VX_QSTR_buffer, 0, vx_slot_buffer(typed_buffer_get));

// Copies the data, so later changes to the source object don't reach the buffer. The bytes aren't
// converted: four bytes with typecode 'h' are two 16-bit samples and len stays 4.
static vx_obj_t audiotest_array(vx_obj_t typecode_in, vx_obj_t data_in) {
    const char *tc = vx_obj_str_get_str(typecode_in);
    vx_buffer_info_t src;
    vx_get_buffer_raise(data_in, &src, VX_BUFFER_READ);
    typed_buffer_t *o = vx_obj_malloc(typed_buffer_t, &typed_buffer_type);
    o->typecode = tc[0];
    o->len = src.len;
    // Empty input still gets one byte of storage, while len stays 0.
    o->data = m_new(byte, src.len > 0 ? src.len : 1);
    memcpy(o->data, src.buf, src.len);
    return VX_OBJ_FROM_PTR(o);
}
static VX_DEFINE_CONST_FUN_OBJ_2(audiotest_array_obj, audiotest_array);

// ---- Consumers -------------------------------------------------------------------------

static void parse_consumer(size_t n_args, const vx_obj_t *args, bool *single, uint8_t *channel) {
    *single = n_args > 1 && vx_obj_is_true(args[1]);
    *channel = n_args > 2 ? (uint8_t)vx_obj_get_int(args[2]) : 0;
}

// Writes one record per call, even when the source returns no data; the count is then 0 and no
// samples follow.
static vx_obj_t audiotest_pull(size_t n_args, const vx_obj_t *args) {
    bool single;
    uint8_t channel;
    parse_consumer(n_args, args, &single, &channel);
    const audiosample_base_t *base = audiosample_base(args[0]);
    uint8_t *buf = nullptr;
    uint32_t len = 0;
    audioio_get_buffer_result_t r = audiosample_get_buffer(args[0], single, channel, &buf, &len);
    uint32_t bytes = base->bits_per_sample / 8;
    // Distance between recorded samples. For 16-bit stereo, bytes is 2 and step is 4 in
    // single-channel mode, so 8 bytes of interleaved data give 2 samples; otherwise step is 2 and
    // they give 4.
    uint32_t step = single ? bytes * base->channel_count : bytes;
    // A null buffer or a zero step counts as no samples, which also avoids dividing by zero.
    uint32_t count = step != 0 && buf != nullptr ? len / step : 0;
    // The count is stored low byte first: 258 becomes 2, 1, 0, 0.
    uint8_t head[5] = {(uint8_t)r, (uint8_t)count, (uint8_t)(count >> 8), (uint8_t)(count >> 16),
        (uint8_t)(count >> 24)};
    fwrite(head, 1, 5, g_out);
    for (uint32_t i = 0; i < count; i++) {
        // No channel offset is added here, so in single-channel mode buf must already point at the
        // wanted channel's first sample.
        fwrite(buf + i * step, 1, bytes, g_out);
    }
    return VX_OBJ_NEW_SMALL_INT(r);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(audiotest_pull_obj, 1, 3, audiotest_pull);

// Returns the sum of the byte lengths reported by the calls, kept in 32 bits; zero or negative
// calls give 0. It asks for all channels.
static vx_obj_t audiotest_drain(vx_obj_t source, vx_obj_t calls_in) {
    vx_int_t calls = vx_obj_get_int(calls_in);
    uint32_t total = 0;
    for (vx_int_t i = 0; i < calls; i++) {
        uint8_t *buf;
        uint32_t len;
        audiosample_get_buffer(source, false, 0, &buf, &len);
        total += len;
    }
    return vx_obj_new_int_from_uint(total);
}
static VX_DEFINE_CONST_FUN_OBJ_2(audiotest_drain_obj, audiotest_drain);

// Takes the same optional arguments as pull, so a test can reset exactly the channel view it has
// been pulling.
static vx_obj_t audiotest_reset(size_t n_args, const vx_obj_t *args) {
    bool single;
    uint8_t channel;
    parse_consumer(n_args, args, &single, &channel);
    audiosample_reset_buffer(args[0], single, channel);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(audiotest_reset_obj, 1, 3, audiotest_reset);

// Builds the module while the program is being set up. Names are interned at run time, so a new
// function needs only its object and a row in this table.
static vx_obj_t make_audiotest_module() {
    vx_obj_t globals = vx_obj_new_dict(8);
    struct {
        const char *name;
        const void *fun;
    } members[] = {
        {"pull", &audiotest_pull_obj},
        {"drain", &audiotest_drain_obj},
        {"reset", &audiotest_reset_obj},
        {"array", &audiotest_array_obj},
        {"stream", &audiotest_stream_obj},
    };
    for (const auto &m : members) {
        vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(qstr_from_str(m.name)), VX_ROM_PTR(m.fun));
    }
    vx_obj_module_t *mod = vx_obj_malloc(vx_obj_module_t, &vx_type_module);
    mod->globals = VX_OBJ_TO_PTR<vx_obj_dict_t>(globals);
    return VX_OBJ_FROM_PTR(mod);
}

// ---- Running the program -----------------------------------------------------------------

__attribute__((noinline)) static int run(const std::string &src) {
    qstr source_name = qstr_from_str("code.py");
    nlr_buf_t nlr;
    // Returns 0 on the first pass. An exception raised anywhere below jumps back here with a
    // non-zero result, and control goes on to the printing after the block.
    if (nlr_push(&nlr) == 0) {
        // Stored as a global, so the program can use audiotest without importing it. Done inside
        // the handler because the allocations can raise.
        vx_store_global(qstr_from_str("audiotest"), make_audiotest_module());
        vx_lexer_t *lex = vx_lexer_new_from_str_len(source_name, src.data(), src.size(), 0);
        vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
        vx_obj_t fun = vx_compile(&tree, source_name, false);
        vx_call_function_0(fun);
        // The handler lives in this stack frame and must be removed before a normal return.
        nlr_pop();
        return 0;
    }
    vx_obj_print_exception(&vx_plat_print, reinterpret_cast<vx_obj_t>(nlr.ret_val));
    return 1;
}

// Exit status: 0 when the program finished, 1 when an exception ended it, 2 for wrong usage or a
// file that can't be opened.
int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: vx_audio_host PROGRAM.py OUT.bin\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (f == nullptr) {
        perror(argv[1]);
        return 2;
    }
    std::string src;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        // Appends by count rather than as a C string, so zero bytes in the file are kept.
        src.append(buf, n);
    }
    fclose(f);
    g_out = fopen(argv[2], "wb");
    if (g_out == nullptr) {
        perror(argv[2]);
        return 2;
    }

    // About the board's Python heap, so that effects with their delay
    // memories fit as they do there.
    const size_t heap_size = 1024 * 1024;
    void *heap = port_malloc(heap_size, false);
    static unsigned char pystack[4096] __attribute__((aligned(8)));
    int stack_top;
    // The address of a local marks where stack use is measured from. The limit is 261120 bytes,
    // 1024 short of 256 KiB, as a margin for the code that reports the overflow.
    vx_stack_set_top(&stack_top);
    vx_stack_set_limit(256 * 1024 - 1024);
    // The heap and the Python stack must exist before vx_init, which relies on them.
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof pystack);
    vx_init();

    int status = run(src);
    // Teardown runs in reverse: the interpreter first, then the collector, and only then the
    // memory both used.
    vx_deinit();
    gc_deinit();
    port_free(heap);
    // Closing flushes the records still buffered, so it comes after the last possible pull.
    fclose(g_out);
    return status;
}
