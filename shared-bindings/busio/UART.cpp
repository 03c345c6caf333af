// busio.UART: construction is refused on this port; the board's UART (and
// the USB serial channels built on the same engine) are byte streams with
// the serial-port methods: read, readinto, readline, write, in_waiting,
// reset_input_buffer, timeout, write_timeout and baudrate.
#include "shared-bindings/busio/UART.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/objint.h"
#include "py/stream.h"
#include "py/moderrno.h"

// Presents a serial channel to Python as a byte stream. Python's read and write calls go through
// the generic stream functions in the locals table, which reach the engine through the read, write
// and ioctl functions in uart_stream_p. The properties call the engine directly, turning Python
// values into its seconds and baud units and back. Apart from deinit and the context manager
// methods, the entry points pass through checked() first. Calling the type from Python raises
// NotImplementedError, so an instance has to be built in C++ with
// common_hal_busio_uart_construct_from_device.
static vx_obj_t uart_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    vx_raise_NotImplementedError(nullptr);
}

// Raises for a deinitialised object, so callers can use the returned pointer without testing it
// again.
static busio_uart_obj_t *checked(vx_obj_t self_in) {
    busio_uart_obj_t *self = VX_OBJ_TO_PTR<busio_uart_obj_t>(self_in);
    if (common_hal_busio_uart_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// A read or write that a keyboard interrupt cut short raises it here.
static vx_uint_t uart_stream_read(vx_obj_t self_in, void *buf, vx_uint_t size, int *errcode) {
    busio_uart_obj_t *self = checked(self_in);
    // An empty request returns before the engine is called, so it cannot wait for the timeout or
    // be taken for the zero-byte result handled below.
    if (size == 0) {
        return 0;
    }
    size_t n = common_hal_busio_uart_read(self, (uint8_t *)buf, size, errcode);
    // Zero bytes can mean a timeout, a driver error or a keyboard interrupt. Only the interrupt
    // raises here; otherwise 0 is returned with whatever errcode the engine set. When some bytes
    // did arrive they are returned first, and the interrupt is not handled in this call.
    if (n == 0) {
        vx_handle_pending(true);
    }
    return n;
}

static vx_uint_t uart_stream_write(vx_obj_t self_in, const void *buf, vx_uint_t size, int *errcode) {
    busio_uart_obj_t *self = checked(self_in);
    size_t n = common_hal_busio_uart_write(self, (const uint8_t *)buf, size, errcode);
    // Unlike the read side, any shortfall checks for an interrupt, even after some bytes went out.
    // With 3 of 10 bytes written, a pending interrupt raises and the count is lost; with none
    // pending, 3 is returned.
    if (n < size) {
        vx_handle_pending(true);
    }
    return n;
}

static vx_uint_t uart_stream_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    busio_uart_obj_t *self = checked(self_in);
    if (request == VX_STREAM_POLL) {
        vx_uint_t ret = 0;
        // Readable means that at least one byte is already in the receive queue.
        if ((arg & VX_STREAM_POLL_RD) && common_hal_busio_uart_rx_characters_available(self) > 0) {
            ret |= VX_STREAM_POLL_RD;
        }
        // Write readiness is granted whenever it is asked for, without consulting the transmitter,
        // so a write after a successful poll can still wait.
        if (arg & VX_STREAM_POLL_WR) {
            ret |= VX_STREAM_POLL_WR;
        }
        return ret;
    }
    if (request == VX_STREAM_FLUSH) {
        return 0;
    }
    *errcode = VX_EINVAL;
    return VX_STREAM_ERROR;
}

// Leaves the channel as it is, so the object still works after deinit() or at the end of a with
// block.
static vx_obj_t uart_deinit(vx_obj_t self_in) {
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(uart_deinit_obj, uart_deinit);

static vx_obj_t uart_enter(vx_obj_t self_in) {
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(uart_enter_obj, uart_enter);

// Takes self and the three exception arguments of __exit__. Returning None lets an exception from
// the with block carry on.
static vx_obj_t uart_exit(size_t n_args, const vx_obj_t *args) {
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(uart_exit_obj, 4, 4, uart_exit);

static vx_obj_t uart_reset_input_buffer(vx_obj_t self_in) {
    common_hal_busio_uart_clear_rx_buffer(checked(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(uart_reset_input_buffer_obj, uart_reset_input_buffer);

static vx_obj_t uart_get_in_waiting(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_busio_uart_rx_characters_available(checked(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(uart_get_in_waiting_obj, uart_get_in_waiting);
// The setter and deleter slots are None, which makes in_waiting read-only.
static const vx_obj_property_t uart_in_waiting_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&uart_get_in_waiting_obj), vx_const_none, vx_const_none}};

// Reverses seconds_arg for the getters: the engine's negative "wait for ever" reads back as None,
// while 0 stays 0.0 and is not confused with it.
static vx_obj_t seconds_obj(float s) {
    return s < 0 ? vx_const_none : vx_obj_new_float(s);
}

// None becomes -1, the engine's "wait for ever". A negative number from Python is rejected by the
// validator, so None is the one way to ask for an endless wait.
static float seconds_arg(vx_obj_t v, qstr name) {
    if (v == vx_const_none) {
        return -1;
    }
    float s = vx_arg_validate_obj_float_non_negative(v, 0, name);
    return s;
}

static vx_obj_t uart_get_timeout(vx_obj_t self_in) {
    return seconds_obj(common_hal_busio_uart_get_timeout(checked(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(uart_get_timeout_obj, uart_get_timeout);
static vx_obj_t uart_set_timeout(vx_obj_t self_in, vx_obj_t value) {
    common_hal_busio_uart_set_timeout(checked(self_in), seconds_arg(value, VX_QSTR_timeout));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(uart_set_timeout_obj, uart_set_timeout);
static const vx_obj_property_t uart_timeout_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&uart_get_timeout_obj), VX_ROM_PTR(&uart_set_timeout_obj), vx_const_none}};

static vx_obj_t uart_get_write_timeout(vx_obj_t self_in) {
    return seconds_obj(common_hal_busio_uart_get_write_timeout(checked(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(uart_get_write_timeout_obj, uart_get_write_timeout);
static vx_obj_t uart_set_write_timeout(vx_obj_t self_in, vx_obj_t value) {
    common_hal_busio_uart_set_write_timeout(checked(self_in), seconds_arg(value, VX_QSTR_write_timeout));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(uart_set_write_timeout_obj, uart_set_write_timeout);
static const vx_obj_property_t uart_write_timeout_obj = {
    {&vx_type_property},
    {VX_ROM_PTR(&uart_get_write_timeout_obj), VX_ROM_PTR(&uart_set_write_timeout_obj), vx_const_none}};

static vx_obj_t uart_get_baudrate(vx_obj_t self_in) {
    // The long long constructor takes any uint32_t rate without a sign change.
    return vx_obj_new_int_from_ll(common_hal_busio_uart_get_baudrate(checked(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(uart_get_baudrate_obj, uart_get_baudrate);
static vx_obj_t uart_set_baudrate(vx_obj_t self_in, vx_obj_t value) {
    // The range check comes before the cast to uint32_t, so a negative number cannot wrap into a
    // huge rate. A rate within 300 to 5000000 can still be refused by the controller, which raises
    // ValueError below.
    vx_int_t baud = vx_arg_validate_int_range(vx_obj_get_int(value), 300, 5000000, VX_QSTR_baudrate);
    if (!common_hal_busio_uart_set_baudrate(checked(self_in), (uint32_t)baud)) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), VX_QSTR_baudrate);
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(uart_set_baudrate_obj, uart_set_baudrate);
static const vx_obj_property_t uart_baudrate_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&uart_get_baudrate_obj), VX_ROM_PTR(&uart_set_baudrate_obj), vx_const_none}};

static const vx_rom_map_elem_t uart_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&uart_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&uart_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&uart_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_read), VX_ROM_PTR(&vx_stream_read_obj)},
    {VX_ROM_QSTR(VX_QSTR_readinto), VX_ROM_PTR(&vx_stream_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_readline), VX_ROM_PTR(&vx_stream_unbuffered_readline_obj)},
    {VX_ROM_QSTR(VX_QSTR_write), VX_ROM_PTR(&vx_stream_write_obj)},
    {VX_ROM_QSTR(VX_QSTR_reset_input_buffer), VX_ROM_PTR(&uart_reset_input_buffer_obj)},
    {VX_ROM_QSTR(VX_QSTR_in_waiting), VX_ROM_PTR(&uart_in_waiting_obj)},
    {VX_ROM_QSTR(VX_QSTR_timeout), VX_ROM_PTR(&uart_timeout_obj)},
    {VX_ROM_QSTR(VX_QSTR_write_timeout), VX_ROM_PTR(&uart_write_timeout_obj)},
    {VX_ROM_QSTR(VX_QSTR_baudrate), VX_ROM_PTR(&uart_baudrate_obj)},
};
static VX_DEFINE_CONST_DICT(uart_locals, uart_locals_table);

static const vx_stream_p_t uart_stream_p = {VX_STREAM_PROTOCOL_ID, uart_stream_read, uart_stream_write,
                                            uart_stream_ioctl, 0, 1, 1, 1};

// The protocol slot ties the generic read, readinto, readline and write entries to this file's
// stream functions.
VX_DEFINE_CONST_OBJ_TYPE(busio_uart_type, VX_QSTR_UART, TYPE_FLAG_ITER_IS_STREAM | TYPE_FLAG_ACCESSOR_HOOKS, vx_slot_make_new(uart_make_new),
                         vx_slot_iter(&vx_stream_iter_custom), vx_slot_protocol(&uart_stream_p),
                         vx_slot_locals_dict(&uart_locals));
