// busio.I2C: construction from pins is refused; the board's bus object
// offers locking, probing, scanning and the three transfer forms.
#include "shared-bindings/busio/I2C.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/busio/buffer.h"
#include "shared-bindings/microcontroller/Pin.h"

// Never returns an object. The arguments are still parsed and both pins checked first, so a wrong
// call gets its own argument error and only a well-formed one reaches the NotImplementedError.
static vx_obj_t i2c_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_scl, ARG_sda, ARG_frequency, ARG_timeout };
    // frequency and timeout are accepted so that ordinary calls parse, but their values are not
    // used afterwards.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_scl, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_sda, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_frequency, VX_ARG_INT, {.u_int = 100000}},
        {VX_QSTR_timeout, VX_ARG_INT, {.u_int = 255}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    validate_obj_is_free_pin(args[ARG_scl].u_obj, VX_QSTR_scl);
    validate_obj_is_free_pin(args[ARG_sda].u_obj, VX_QSTR_sda);
    vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("Use device tree to define %q devices"), VX_QSTR_I2C);
}

// Gate for the methods that use the bus: a deinitialised object raises here, so the pointer
// returned belongs to a live one. deinit, __enter__ and __exit__ do not touch the record and skip
// it.
static busio_i2c_obj_t *checked(vx_obj_t self_in) {
    busio_i2c_obj_t *self = VX_OBJ_TO_PTR<busio_i2c_obj_t>(self_in);
    if (common_hal_busio_i2c_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Stricter gate for probing, scanning and transfers. The deinit check comes first, so a dead bus
// is reported as such and not as a missing lock.
static busio_i2c_obj_t *locked(vx_obj_t self_in) {
    busio_i2c_obj_t *self = checked(self_in);
    if (!common_hal_busio_i2c_has_lock(self)) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Function requires lock"));
    }
    return self;
}

// Turns the transfer result into an exception: 0 returns quietly, and any other value becomes the
// OSError number, so a result of 16 raises OSError(16).
static void raise_if_error(uint8_t err) {
    if (err != 0) {
        vx_raise_OSError(err);
    }
}

// Does nothing to the record, so the bus object stays usable after deinit(). The same function
// serves as __del__.
static vx_obj_t i2c_deinit(vx_obj_t self_in) {
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(i2c_deinit_obj, i2c_deinit);

// Does not take the lock; code inside a with block still has to call try_lock() itself.
static vx_obj_t i2c_enter(vx_obj_t self_in) {
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(i2c_enter_obj, i2c_enter);

// Takes exactly four arguments: self and the three that describe an exception. Returning None lets
// an exception from the with block go on, and a lock taken inside the block is not released here.
static vx_obj_t i2c_exit(size_t n_args, const vx_obj_t *args) {
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2c_exit_obj, 4, 4, i2c_exit);

// Failure to get the lock is a False result and not an exception, so callers must look at it
// before they start a transfer.
static vx_obj_t i2c_try_lock(vx_obj_t self_in) {
    return vx_obj_new_bool(common_hal_busio_i2c_try_lock(checked(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(i2c_try_lock_obj, i2c_try_lock);

// Uses the weaker gate: this layer does not ask whether the lock is held before passing the call
// on.
static vx_obj_t i2c_unlock(vx_obj_t self_in) {
    common_hal_busio_i2c_unlock(checked(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(i2c_unlock_obj, i2c_unlock);

static vx_obj_t i2c_probe(vx_obj_t self_in, vx_obj_t address) {
    busio_i2c_obj_t *self = locked(self_in);
    return vx_obj_new_bool(common_hal_busio_i2c_probe(self, (uint8_t)vx_obj_get_int(address)));
}
static VX_DEFINE_CONST_FUN_OBJ_2(i2c_probe_obj, i2c_probe);

// Probes 0x08 to 0x77, 112 addresses in all, leaving out the ranges at both ends that the I2C
// standard reserves. The lock is tested once before the loop. The list comes out in ascending
// order and is empty when nothing answers.
static vx_obj_t i2c_scan(vx_obj_t self_in) {
    busio_i2c_obj_t *self = locked(self_in);
    vx_obj_t list = vx_obj_new_list(0, nullptr);
    for (int addr = 0x08; addr <= 0x77; addr++) {
        if (common_hal_busio_i2c_probe(self, (uint8_t)addr)) {
            vx_obj_list_append(list, VX_OBJ_NEW_SMALL_INT(addr));
        }
    }
    return list;
}
static VX_DEFINE_CONST_FUN_OBJ_1(i2c_scan_obj, i2c_scan);

// The lock is tested before the arguments are parsed, so an unlocked call raises RuntimeError even
// if its arguments are wrong too. An empty slice is not refused here, in contrast to the two forms
// that read.
static vx_obj_t i2c_writeto(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_address, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_start, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_end, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = INT32_MAX}},
    };
    busio_i2c_obj_t *self = locked(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The default end, INT32_MAX, stands for the end of the buffer; the helper turns start and end
    // into the real pointer and length.
    busio_slice_t s = busio_buffer_slice(args[ARG_buffer].u_obj, VX_BUFFER_READ, args[ARG_start].u_int,
                                         args[ARG_end].u_int);
    raise_if_error(common_hal_busio_i2c_write(self, (uint16_t)args[ARG_address].u_int, s.data, s.len));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_obj, 1, i2c_writeto);

// Asks for write access to the buffer because the received bytes are stored in it, so an immutable
// object such as bytes will not do.
static vx_obj_t i2c_readfrom_into(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_address, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_start, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_end, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = INT32_MAX}},
    };
    busio_i2c_obj_t *self = locked(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    busio_slice_t s = busio_buffer_slice(args[ARG_buffer].u_obj, VX_BUFFER_WRITE, args[ARG_start].u_int,
                                         args[ARG_end].u_int);
    // Tests the slice and not the whole buffer: a large buffer with start equal to end is refused
    // as well.
    vx_arg_validate_length_min(s.len, 1, VX_QSTR_buffer);
    raise_if_error(common_hal_busio_i2c_read(self, (uint16_t)args[ARG_address].u_int, s.data, s.len));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(i2c_readfrom_into_obj, 1, i2c_readfrom_into);

// Both slices are worked out and checked before the bus is used, then go down in a single call
// that gives one error number for the whole exchange.
static vx_obj_t i2c_writeto_then_readfrom(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_address, ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_address, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_out_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_in_buffer, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_out_start, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_out_end, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = INT32_MAX}},
        {VX_QSTR_in_start, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = 0}},
        {VX_QSTR_in_end, VX_ARG_KW_ONLY | VX_ARG_INT, {.u_int = INT32_MAX}},
    };
    busio_i2c_obj_t *self = locked(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    busio_slice_t out = busio_buffer_slice(args[ARG_out_buffer].u_obj, VX_BUFFER_READ, args[ARG_out_start].u_int,
                                           args[ARG_out_end].u_int);
    busio_slice_t in = busio_buffer_slice(args[ARG_in_buffer].u_obj, VX_BUFFER_WRITE, args[ARG_in_start].u_int,
                                          args[ARG_in_end].u_int);
    // Only the incoming slice must hold at least one byte; an empty outgoing slice is passed on.
    vx_arg_validate_length_min(in.len, 1, VX_QSTR_in_buffer);
    raise_if_error(common_hal_busio_i2c_write_read(self, (uint16_t)args[ARG_address].u_int, out.data, out.len,
                                                   in.data, in.len));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_then_readfrom_obj, 1, i2c_writeto_then_readfrom);

// deinit and __del__ share one function object, so a change to one changes both.
static const vx_rom_map_elem_t i2c_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&i2c_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&i2c_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&i2c_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&i2c_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_try_lock), VX_ROM_PTR(&i2c_try_lock_obj)},
    {VX_ROM_QSTR(VX_QSTR_unlock), VX_ROM_PTR(&i2c_unlock_obj)},
    {VX_ROM_QSTR(VX_QSTR_probe), VX_ROM_PTR(&i2c_probe_obj)},
    {VX_ROM_QSTR(VX_QSTR_scan), VX_ROM_PTR(&i2c_scan_obj)},
    {VX_ROM_QSTR(VX_QSTR_writeto), VX_ROM_PTR(&i2c_writeto_obj)},
    {VX_ROM_QSTR(VX_QSTR_readfrom_into), VX_ROM_PTR(&i2c_readfrom_into_obj)},
    {VX_ROM_QSTR(VX_QSTR_writeto_then_readfrom), VX_ROM_PTR(&i2c_writeto_then_readfrom_obj)},
};
static VX_DEFINE_CONST_DICT(i2c_locals, i2c_locals_table);

// No type flags are needed, as the table above holds methods only and no properties.
VX_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, VX_QSTR_I2C, 0, vx_slot_make_new(i2c_make_new),
                         vx_slot_locals_dict(&i2c_locals));
