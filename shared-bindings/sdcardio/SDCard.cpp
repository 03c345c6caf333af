// sdcardio.SDCard(spi, cs, baudrate=8000000): count, readblocks,
// writeblocks, sync, deinit; the filesystem layer reaches the card through
// its native block-device functions instead.
#include "shared-bindings/sdcardio/SDCard.h"

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"

// Wraps the common_hal card functions as a Python class: arguments are checked and converted here,
// and negative results come back as OSError. The methods that use the card pass through live()
// first, so a released card raises, while deinit and __exit__ skip that check. The type also
// carries a protocol table through which native callers reach the card with raw pointers and block
// counts, without the argument checks made here.
static vx_obj_t sdcardio_sdcard_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                         const vx_obj_t *all_args) {
    enum { ARG_spi, ARG_cs, ARG_baudrate };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_spi, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_cs, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_baudrate, VX_ARG_INT, {.u_int = 8000000}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    busio_spi_obj_t *spi =
        VX_OBJ_TO_PTR<busio_spi_obj_t>(vx_arg_validate_type(args[ARG_spi].u_obj, &busio_spi_type, VX_QSTR_spi));
    vx_obj_t cs = args[ARG_cs].u_obj;
    bool own_cs = false;
    // A DigitalInOut is used as it came and own_cs stays false. Anything else goes to
    // digitalinout_protocol_from_pin, which gets the address of own_cs to report whether the pin
    // object belongs to the card; construct receives that flag.
    if (!vx_obj_is_type(cs, &digitalio_digitalinout_type)) {
        cs = digitalinout_protocol_from_pin(cs, VX_QSTR_cs, false, false, &own_cs);
    }
    vx_int_t baudrate = vx_arg_validate_int_min(args[ARG_baudrate].u_int, 1, VX_QSTR_baudrate);
    // The finaliser matters because the object holds hardware: the locals table maps __del__ to
    // deinit, so a card dropped without deinit is still released on collection.
    sdcardio_sdcard_obj_t *self = vx_obj_malloc_with_finaliser(sdcardio_sdcard_obj_t, &sdcardio_SDCard_type);
    // Cleared before construct, which can raise OSError when the card does not answer. The object
    // already has its finaliser by then, so deinit may later run on one that was never fully
    // built.
    self->bus = nullptr;
    common_hal_sdcardio_sdcard_construct(self, spi, VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(cs), own_cs,
        (int)baudrate);
    return VX_OBJ_FROM_PTR(self);
}

// Converts self and raises if the card was deinitialised, so callers can use the returned pointer
// without a check of their own.
static sdcardio_sdcard_obj_t *live(vx_obj_t self_in) {
    sdcardio_sdcard_obj_t *self = VX_OBJ_TO_PTR<sdcardio_sdcard_obj_t>(self_in);
    if (common_hal_sdcardio_sdcard_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// The block count is an unsigned 32-bit value; the unsigned conversion keeps a count of 2147483648
// or more from turning negative.
static vx_obj_t sdcardio_sdcard_count(vx_obj_t self_in) {
    return vx_obj_new_int_from_uint(common_hal_sdcardio_sdcard_get_blockcount(live(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(sdcardio_sdcard_count_obj, sdcardio_sdcard_count);

// Leaves out live() because it also serves as __del__ and may meet a card that a script or a with
// block has already released; raising there would be wrong.
static vx_obj_t sdcardio_sdcard_deinit(vx_obj_t self_in) {
    common_hal_sdcardio_sdcard_deinit(VX_OBJ_TO_PTR<sdcardio_sdcard_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(sdcardio_sdcard_deinit_obj, sdcardio_sdcard_deinit);

// Undoes the negation of the common_hal results: -EIO raises OSError with EIO. Zero and positive
// card statuses both pass as success.
static void check_result(int r) {
    if (r < 0) {
        vx_raise_OSError(-r);
    }
}

// The buffer of a block transfer: a whole number of 512-byte blocks.
static void block_buffer(vx_obj_t buf_in, vx_buffer_info_t *info, vx_uint_t flags) {
    vx_get_buffer_raise(buf_in, info, flags);
    // A buffer of 1024 bytes passes as two blocks, while 700 leaves a remainder of 188 and raises.
    // An empty buffer also passes and goes on with length 0.
    if (info->len % 512 != 0) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Buffer must be a multiple of %d bytes"), 512);
    }
}

// Shares its name with the native function declared in the header. The two are C++ overloads told
// apart by their parameters: this one takes Python objects, the native one a pointer and a block
// count.
static vx_obj_t sdcardio_sdcard_readblocks(vx_obj_t self_in, vx_obj_t start_block_in, vx_obj_t buf_in) {
    sdcardio_sdcard_obj_t *self = live(self_in);
    uint32_t start_block = (uint32_t)vx_obj_get_int(start_block_in);
    vx_buffer_info_t info;
    // The flag describes access to the Python buffer, not to the card: reading the card writes
    // into the buffer, so a read-only object such as bytes is refused.
    block_buffer(buf_in, &info, VX_BUFFER_WRITE);
    check_result(common_hal_sdcardio_sdcard_readblocks(self, start_block, static_cast<uint8_t *>(info.buf), info.len));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(sdcardio_sdcard_readblocks_obj, sdcardio_sdcard_readblocks);

static vx_obj_t sdcardio_sdcard_writeblocks(vx_obj_t self_in, vx_obj_t start_block_in, vx_obj_t buf_in) {
    sdcardio_sdcard_obj_t *self = live(self_in);
    uint32_t start_block = (uint32_t)vx_obj_get_int(start_block_in);
    vx_buffer_info_t info;
    // Writing the card only reads the buffer, so bytes objects are accepted here.
    block_buffer(buf_in, &info, VX_BUFFER_READ);
    // The length goes down in bytes, unlike the native overload, which counts blocks.
    check_result(
        common_hal_sdcardio_sdcard_writeblocks(self, start_block, static_cast<const uint8_t *>(info.buf), info.len));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(sdcardio_sdcard_writeblocks_obj, sdcardio_sdcard_writeblocks);

static vx_obj_t sdcardio_sdcard_sync(vx_obj_t self_in) {
    check_result(common_hal_sdcardio_sdcard_sync(live(self_in)));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(sdcardio_sdcard_sync_obj, sdcardio_sdcard_sync);

// live() is called only for its exception: entering a with block on a released card fails at once.
// Returning self lets "with ... as" bind the card.
static vx_obj_t sdcardio_sdcard_enter(vx_obj_t self_in) {
    live(self_in);
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(sdcardio_sdcard_enter_obj, sdcardio_sdcard_enter);

// The four arguments are self and the exception type, value and traceback. The last three are
// ignored, and returning None lets an exception from the with block carry on.
static vx_obj_t sdcardio_sdcard_exit(size_t n_args, const vx_obj_t *args) {
    common_hal_sdcardio_sdcard_deinit(VX_OBJ_TO_PTR<sdcardio_sdcard_obj_t>(args[0]));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sdcardio_sdcard_exit_obj, 4, 4, sdcardio_sdcard_exit);

static const vx_rom_map_elem_t sdcardio_sdcard_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_count), VX_ROM_PTR(&sdcardio_sdcard_count_obj)},
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&sdcardio_sdcard_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&sdcardio_sdcard_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&sdcardio_sdcard_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&sdcardio_sdcard_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_readblocks), VX_ROM_PTR(&sdcardio_sdcard_readblocks_obj)},
    {VX_ROM_QSTR(VX_QSTR_sync), VX_ROM_PTR(&sdcardio_sdcard_sync_obj)},
    {VX_ROM_QSTR(VX_QSTR_writeblocks), VX_ROM_PTR(&sdcardio_sdcard_writeblocks_obj)},
};
static VX_DEFINE_CONST_DICT(sdcardio_sdcard_locals_dict, sdcardio_sdcard_locals_dict_table);

// The filesystem layer's way to the card, past the Python methods.
static const vx_vfs_blockdev_proto_t sdcardio_sdcard_blockdev_proto = {
    VX_QSTR_protocol_blockdev, sdcardio_sdcard_readblocks, sdcardio_sdcard_writeblocks, sdcardio_sdcard_ioctl};

VX_DEFINE_CONST_OBJ_TYPE(sdcardio_SDCard_type, VX_QSTR_SDCard, 0,
    vx_slot_make_new(sdcardio_sdcard_make_new),
    vx_slot_protocol(&sdcardio_sdcard_blockdev_proto),
    vx_slot_locals_dict(&sdcardio_sdcard_locals_dict));
