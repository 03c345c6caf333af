// sys.stdin, sys.stdout and sys.stderr: three constant text streams over the
// console, told apart by their stream number.
#include "py/modsys_stdio.h"

#include "py/argcheck.h"
#include "py/moderrno.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vxhal.h"
#include "py/vxprint.h"

namespace {

// Gives scripts the console as three constant stream objects that share one type and hold no state
// beyond a stream number. Generic stream methods in the locals table are meant to reach the
// console through the protocol table, whose read and write callbacks check that number before
// touching the hardware layer. Closing or leaving a with block changes nothing, so the objects
// stay usable for the life of the program.
int stream_number(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<const vx_sys_stdio_obj_t>(self_in)->fd;
}

void stdio_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    (void)kind;
    // The type's name is stored as a qstr, hence the cast for %q; stdout prints as
    // <io.TextIOWrapper 1>.
    vx_printf(print, "<io.%q %d>", (qstr)vx_obj_get_type(self_in)->name, stream_number(self_in));
}

// The whole count, a byte at a time from the console, with CR read as LF.
vx_uint_t stdio_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    if (stream_number(self_in) != 0) {
        *errcode = VX_EPERM;
        return VX_STREAM_ERROR;
    }
    char *out = static_cast<char *>(buf);
    // Only the count ends this loop, there is no end-of-input test: for size 3 and the input a,
    // CR, b the buffer gets a, LF, b. Size 0 returns 0 without touching the console.
    for (vx_uint_t i = 0; i < size; i++) {
        int c = vx_hal_stdin_rx_chr();
        out[i] = c == '\r' ? '\n' : (char)c;
    }
    return size;
}

vx_uint_t stdio_write(vx_obj_t self_in, const void *buf, vx_uint_t size, int *errcode) {
    int fd = stream_number(self_in);
    // Stream 0 is refused here, just as stdio_read refuses 1 and 2.
    if (fd != 1 && fd != 2) {
        *errcode = VX_EPERM;
        return VX_STREAM_ERROR;
    }
    // Both output streams end up in this one call, so stderr text can't be separated from stdout
    // text.
    vx_hal_stdout_tx_strn_cooked(static_cast<const char *>(buf), size);
    return size;
}

vx_uint_t stdio_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    (void)self_in;
    // Readiness is asked of the console as a whole, whichever stream is polled.
    if (request == VX_STREAM_POLL) {
        return vx_hal_stdio_poll(arg);
    }
    if (request == VX_STREAM_CLOSE) {
        return 0;
    }
    *errcode = VX_EINVAL;
    return VX_STREAM_ERROR;
}

// Closing a console stream does nothing.
vx_obj_t stdio_close(vx_obj_t self_in) {
    return self_in;
}
VX_DEFINE_CONST_FUN_OBJ_1(stdio_close_obj, stdio_close);
VX_DEFINE_CONST_FUN_OBJ_1(stdio_enter_obj, vx_identity);

vx_obj_t stdio_exit(size_t n_args, const vx_obj_t *args) {
    (void)n_args;
    return stdio_close(args[0]);
}
// The minimum of one argument guarantees the args[0] that stdio_exit reads.
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(stdio_exit_obj, 1, 4, stdio_exit);

const vx_rom_map_elem_t stdio_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_read), VX_ROM_PTR(&vx_stream_read_obj)},
    {VX_ROM_QSTR(VX_QSTR_readinto), VX_ROM_PTR(&vx_stream_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_readline), VX_ROM_PTR(&vx_stream_unbuffered_readline_obj)},
    {VX_ROM_QSTR(VX_QSTR_readlines), VX_ROM_PTR(&vx_stream_unbuffered_readlines_obj)},
    {VX_ROM_QSTR(VX_QSTR_write), VX_ROM_PTR(&vx_stream_write_obj)},
    {VX_ROM_QSTR(VX_QSTR_close), VX_ROM_PTR(&stdio_close_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&stdio_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&stdio_exit_obj)},
};
VX_DEFINE_CONST_DICT(stdio_locals, stdio_locals_table);

// Initialised by position, so the callbacks must keep the order of the struct's fields.
const vx_stream_p_t stdio_stream_p = {VX_STREAM_PROTOCOL_ID, stdio_read, stdio_write, stdio_ioctl, 1, 0, 0, 0};

}  // namespace

VX_DEFINE_CONST_OBJ_TYPE(vx_type_sys_stdio, VX_QSTR_TextIOWrapper, TYPE_FLAG_ITER_IS_STREAM,
    vx_slot_print(stdio_print),
    vx_slot_iter(&vx_stream_iter_custom),
    vx_slot_protocol(&stdio_stream_p),
    vx_slot_locals_dict(&stdio_locals));

const vx_sys_stdio_obj_t vx_sys_stdin_obj = {{&vx_type_sys_stdio}, 0};
const vx_sys_stdio_obj_t vx_sys_stdout_obj = {{&vx_type_sys_stdio}, 1};
const vx_sys_stdio_obj_t vx_sys_stderr_obj = {{&vx_type_sys_stdio}, 2};
