// busio.SPI: construction from pins is refused; the board's bus object
// offers locking, configuration and the three transfer forms.
#include "shared-bindings/busio/SPI.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/objint.h"
#include "shared-bindings/busio/buffer.h"
#include "shared-bindings/microcontroller/Pin.h"

// Never returns an object. Parsing and the pin checks run first, so a bad pin raises its own error
// before the NotImplementedError that ends every well-formed call. Only the clock pin is required;
// MOSI and MISO may be None.
static vx_obj_t spi_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_clock, ARG_MOSI, ARG_MISO, ARG_half_duplex };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_clock, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_MOSI, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_MISO, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_half_duplex, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    validate_obj_is_free_pin(args[ARG_clock].u_obj, VX_QSTR_clock);
    validate_obj_is_free_pin_or_none(args[ARG_MOSI].u_obj, VX_QSTR_MOSI);
    validate_obj_is_free_pin_or_none(args[ARG_MISO].u_obj, VX_QSTR_MISO);
    vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("Use device tree to define %q devices"), VX_QSTR_SPI);
}

// Gate for methods that work without the lock: raises for a deinitialised bus, otherwise returns
// the native record.
static busio_spi_obj_t *checked(vx_obj_t self_in) {
    busio_spi_obj_t *self = VX_OBJ_TO_PTR<busio_spi_obj_t>(self_in);
    if (common_hal_busio_spi_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Gate for configuration and transfers, built on checked(), so a deinitialised bus raises its own
// error before the lock is looked at.
static busio_spi_obj_t *locked(vx_obj_t self_in) {
    busio_spi_obj_t *self = checked(self_in);
    if (!common_hal_busio_spi_has_lock(self)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Function requires lock"));
    }
    return self;
}

// A failed transfer: a keyboard interrupt that arrived meanwhile wins.
static void raise_transfer_error() {
    // This has to come before the OSError: a pending exception is raised from inside the call, and
    // the next line is reached only when there was none.
    vx_handle_pending(true);
    // 5 is EIO, the general input/output error. The transfer calls report only success or failure,
    // so there is no finer number to pass on.
    vx_raise_OSError(5);
}

// Leaves the record alone, so the bus remains usable after deinit(); also installed as __del__.
static vx_obj_t spi_deinit(vx_obj_t self_in) {
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(spi_deinit_obj, spi_deinit);

// Only hands the object back. A with block does not lock the bus.
static vx_obj_t spi_enter(vx_obj_t self_in) {
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(spi_enter_obj, spi_enter);

// Does not unlock either. The None result lets an exception raised in the with block carry on.
static vx_obj_t spi_exit(size_t n_args, const vx_obj_t *args) {
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spi_exit_obj, 4, 4, spi_exit);

// Every setting left out goes back to its default and does not keep its earlier value:
// configure(baudrate=1000000) also selects polarity 0, phase 0 and 8 bits. All four are checked
// before the bus is changed, so a refused value leaves the old configuration in force.
static vx_obj_t spi_configure(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_baudrate, ARG_polarity, ARG_phase, ARG_bits };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_baudrate, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 100000}},
        {VX_QSTR_polarity, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_phase, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_bits, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 8}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    uint8_t polarity = (uint8_t)vx_arg_validate_int_range(args[ARG_polarity].u_int, 0, 1, VX_QSTR_polarity);
    uint8_t phase = (uint8_t)vx_arg_validate_int_range(args[ARG_phase].u_int, 0, 1, VX_QSTR_phase);
    // The range is inclusive, so 8 and 9 are the only word sizes accepted.
    uint8_t bits = (uint8_t)vx_arg_validate_int_range(args[ARG_bits].u_int, 8, 9, VX_QSTR_bits);
    // With a minimum of 1, neither zero nor a negative number reaches the cast to uint32_t, where
    // a negative one would wrap to a huge rate.
    vx_int_t baudrate = vx_arg_validate_int_min(args[ARG_baudrate].u_int, 1, VX_QSTR_baudrate);
    common_hal_busio_spi_configure(self, (uint32_t)baudrate, polarity, phase, bits);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(spi_configure_obj, 1, spi_configure);

// Reports the outcome as a bool; a False result means that configure and the transfers will raise
// for want of the lock.
static vx_obj_t spi_try_lock(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_busio_spi_try_lock(checked(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(spi_try_lock_obj, spi_try_lock);

// Needs a live bus but does not test here whether the lock is held.
static vx_obj_t spi_unlock(vx_obj_t self_in) {
    common_hal_busio_spi_unlock(checked(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(spi_unlock_obj, spi_unlock);

// The lock is tested before parsing, so a missing lock is reported ahead of any argument error.
static vx_obj_t spi_write(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_buffer, ARG_start, ARG_end };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_start, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_end, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = INT32_MAX}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    busio_slice_t s = busio_buffer_slice(args[ARG_buffer].u_obj, VX_BUFFER_READ, args[ARG_start].u_int,
                                         args[ARG_end].u_int);
    // An empty slice counts as success without a transfer: the length test comes first, and the
    // bus call is skipped when it fails.
    if (s.len > 0 && !common_hal_busio_spi_write(self, s.data, s.len)) {
        raise_transfer_error();
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(spi_write_obj, 1, spi_write);

// SPI shifts a byte out for every byte it takes in, so a read also needs something to send;
// write_value, 0 by default, supplies it. The buffer must be writable because it receives the
// data.
static vx_obj_t spi_readinto(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_buffer, ARG_start, ARG_end, ARG_write_value };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_start, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_end, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = INT32_MAX}},
        {VX_QSTR_write_value, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    busio_slice_t s = busio_buffer_slice(args[ARG_buffer].u_obj, VX_BUFFER_WRITE, args[ARG_start].u_int,
                                         args[ARG_end].u_int);
    // As in write, nothing to read means no bus activity and no error.
    if (s.len > 0 && !common_hal_busio_spi_read(self, s.data, s.len, (uint8_t)args[ARG_write_value].u_int)) {
        raise_transfer_error();
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(spi_readinto_obj, 1, spi_readinto);

// Sends from one slice while filling the other. Each slice has its own start and end, so buffers
// of different sizes work as long as the selected parts match.
static vx_obj_t spi_write_readinto(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_out_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_in_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_out_start, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_out_end, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = INT32_MAX}},
        {VX_QSTR_in_start, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_in_end, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = INT32_MAX}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    busio_slice_t out = busio_buffer_slice(args[ARG_out_buffer].u_obj, VX_BUFFER_READ, args[ARG_out_start].u_int,
                                           args[ARG_out_end].u_int);
    busio_slice_t in = busio_buffer_slice(args[ARG_in_buffer].u_obj, VX_BUFFER_WRITE, args[ARG_in_start].u_int,
                                          args[ARG_in_end].u_int);
    // The transfer call takes a single length for both directions. With 4 bytes to send and room
    // for 3, that length would run past the end of one slice, so the mismatch is refused before
    // anything is sent.
    if (out.len != in.len) {
        vx_raise_ValueError(VX_ERROR_TEXT("buffer slices must be of equal length"));
    }
    // The lengths are equal by now, so testing one covers both; two empty slices return without a
    // transfer.
    if (out.len > 0 && !common_hal_busio_spi_transfer(self, out.data, in.data, out.len)) {
        raise_transfer_error();
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(spi_write_readinto_obj, 1, spi_write_readinto);

// Needs no lock, so a program can read the frequency while the bus is unlocked. The value is built
// from a long long, so it need not fit in a small int.
static vx_obj_t spi_get_frequency(vx_obj_t self_in) {
    return vx_obj_new_int_from_ll(common_hal_busio_spi_get_frequency(checked(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(spi_get_frequency_obj, spi_get_frequency);

// The three entries are getter, setter and deleter. The last two are None, which makes frequency
// read-only; configure() is the way to change it.
static const vx_obj_property_t spi_frequency_obj = {
    {&vx_type_property}, {VX_ROM_PTR(&spi_get_frequency_obj), vx_const_none, vx_const_none}};

// The dictionary behind attribute lookup on an SPI object. frequency is the one property among the
// methods.
static const vx_rom_map_elem_t spi_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&spi_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&spi_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&spi_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&spi_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_configure), VX_ROM_PTR(&spi_configure_obj)},
    {VX_ROM_QSTR(VX_QSTR_try_lock), VX_ROM_PTR(&spi_try_lock_obj)},
    {VX_ROM_QSTR(VX_QSTR_unlock), VX_ROM_PTR(&spi_unlock_obj)},
    {VX_ROM_QSTR(VX_QSTR_write), VX_ROM_PTR(&spi_write_obj)},
    {VX_ROM_QSTR(VX_QSTR_readinto), VX_ROM_PTR(&spi_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_write_readinto), VX_ROM_PTR(&spi_write_readinto_obj)},
    {VX_ROM_QSTR(VX_QSTR_frequency), VX_ROM_PTR(&spi_frequency_obj)},
};
static VX_DEFINE_CONST_DICT(spi_locals, spi_locals_table);

// The accessor flag is set because of the frequency property in the table above.
VX_DEFINE_CONST_OBJ_TYPE(busio_spi_type, VX_QSTR_SPI, TYPE_FLAG_ACCESSOR_HOOKS, vx_slot_make_new(spi_make_new),
                         vx_slot_locals_dict(&spi_locals));
