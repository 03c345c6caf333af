// sharpdisplay.SharpMemoryFramebuffer(spi_bus, chip_select, width, height,
// baudrate=2000000, jdi_display=False): a memory LCD as a framebuffer for
// framebufferio.FramebufferDisplay, kept in the display-bus slot.
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"

// Builds a framebuffer inside a display-bus slot and exposes it in two ways: to Python, with
// deinit and the buffer interface, and to a display, through the protocol table that gives
// geometry, pixel memory and row transfers. Depth, first-pixel offset and row stride describe one
// memory layout and must change together. The slot's type field tells whether it holds a finished
// framebuffer: it is set after construction succeeds and goes back to NoneType on failure or
// deinit.
static vx_obj_t framebuffer_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                     const vx_obj_t *all_args) {
    enum { ARG_spi_bus, ARG_chip_select, ARG_width, ARG_height, ARG_baudrate, ARG_jdi_display };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_spi_bus, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_chip_select, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_width, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_height, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_baudrate, VX_ARG_INT, {.u_int = 2000000}},
        {VX_QSTR_jdi_display, VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t spi = vx_arg_validate_type(args[ARG_spi_bus].u_obj, &busio_spi_type, VX_QSTR_spi_bus);
    // Row addresses are one byte: at most 255 rows; a row fits one write.
    vx_int_t width = vx_arg_validate_int_range(args[ARG_width].u_int, 1, 2040, VX_QSTR_width);
    vx_int_t height = vx_arg_validate_int_range(args[ARG_height].u_int, 1, 255, VX_QSTR_height);
    vx_int_t baudrate = vx_arg_validate_int_min(args[ARG_baudrate].u_int, 1, VX_QSTR_baudrate);
    // Claimed only after the argument checks above, so a bad width or baudrate raises without
    // touching a slot.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    // The object is part of the slot rather than a heap allocation, so its memory outlives deinit
    // and can be taken over by a later display bus.
    sharpdisplay_framebuffer_obj_t *self = &slot->sharpdisplay;
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass; an exception raised inside construct comes back here
    // with a nonzero value and takes the else branch.
    if (nlr_push(&nlr) == 0) {
        common_hal_sharpdisplay_framebuffer_construct(self, VX_OBJ_TO_PTR<busio_spi_obj_t>(spi),
                                                      args[ARG_chip_select].u_obj, (int)baudrate, (int)width,
                                                      (int)height, args[ARG_jdi_display].u_bool);
        nlr_pop();
    } else {
        // Releases what construct had taken and marks the slot free before the same exception is
        // passed on; otherwise a failed attempt would leave the slot occupied.
        common_hal_sharpdisplay_framebuffer_deinit(self);
        slot->base.type = &vx_type_NoneType;
        nlr_jump(nlr.ret_val);
    }
    // Set last, since framebuffer_deinit acts only on a slot that carries this type.
    self->base.type = &sharpdisplay_framebuffer_type;
    return VX_OBJ_FROM_PTR(self);
}

static sharpdisplay_framebuffer_obj_t *native(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<sharpdisplay_framebuffer_obj_t>(self_in);
}

static vx_obj_t framebuffer_deinit(vx_obj_t self_in) {
    sharpdisplay_framebuffer_obj_t *self = native(self_in);
    // The slot can change hands while a script still holds the old object, so both the address and
    // the current type must match. A second deinit finds NoneType and does nothing.
    if (self == &display_buses[0].sharpdisplay && display_buses[0].base.type == &sharpdisplay_framebuffer_type) {
        common_hal_sharpdisplay_framebuffer_deinit(self);
        display_buses[0].base.type = &vx_type_NoneType;
    }
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(framebuffer_deinit_obj, framebuffer_deinit);

static vx_int_t framebuffer_get_buffer(vx_obj_t self_in, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    (void)flags;
    sharpdisplay_framebuffer_obj_t *self = native(self_in);
    // With no pixel memory the request is refused by a nonzero return; 0 means bufinfo was filled
    // in.
    if (self->bufinfo.buf == nullptr) {
        return 1;
    }
    *bufinfo = self->bufinfo;
    return 0;
}

// The framebuffer protocol.
static void proto_get_bufinfo(vx_obj_t self_in, vx_buffer_info_t *bufinfo) {
    common_hal_sharpdisplay_framebuffer_get_bufinfo(native(self_in), bufinfo);
}
static void proto_swapbuffers(vx_obj_t self_in, uint8_t *dirty_rows) {
    common_hal_sharpdisplay_framebuffer_swapbuffers(native(self_in), dirty_rows);
}
// Goes through the Python method, so the slot check applies and the slot is freed whichever side
// asks first.
static void proto_deinit(vx_obj_t self_in) {
    framebuffer_deinit(self_in);
}
static int proto_get_width(vx_obj_t self_in) {
    return native(self_in)->width;
}
static int proto_get_height(vx_obj_t self_in) {
    return native(self_in)->height;
}
// Four bits put two pixels in a byte and one bit puts eight, which are the divisors
// proto_get_row_stride uses.
static int proto_get_color_depth(vx_obj_t self_in) {
    return native(self_in)->jdi_display ? 4 : 1;
}
// The first pixel does not sit at the start of the buffer; proto_get_row_stride adds the same
// number, 2, to the pixel bytes of a row.
static int proto_get_first_pixel_offset(vx_obj_t self_in) {
    (void)self_in;
    return 2;
}
static bool proto_get_grayscale(vx_obj_t self_in) {
    return !native(self_in)->jdi_display;
}
static bool proto_true(vx_obj_t self_in) {
    (void)self_in;
    return true;
}
static bool proto_false(vx_obj_t self_in) {
    (void)self_in;
    return false;
}
// Rounds the pixel bytes up to whole bytes and adds 2. A width of 401 gives 408 / 8 + 2 = 53 at
// one bit per pixel, and 402 / 2 + 2 = 203 for a JDI display.
static int proto_get_row_stride(vx_obj_t self_in) {
    sharpdisplay_framebuffer_obj_t *self = native(self_in);
    return self->jdi_display ? (self->width + 1) / 2 + 2 : (self->width + 7) / 8 + 2;
}

// The entries are matched to framebuffer_p_t by position. Swapping two of the same signature, such
// as proto_true and proto_false, would still compile but describe the wrong pixel layout.
const framebuffer_p_t sharpdisplay_framebuffer_proto = {
    VX_QSTR_protocol_framebuffer,
    proto_get_bufinfo,
    proto_swapbuffers,
    proto_deinit,
    proto_get_width,
    proto_get_height,
    nullptr,  // bytes per cell: the default
    proto_get_color_depth,
    proto_get_first_pixel_offset,
    proto_get_grayscale,
    nullptr,  // frames per second: the default
    proto_true,   // pixels share bytes within a row
    proto_false,  // the first pixel in the low bits: the compositor's own order
    nullptr,
    proto_get_row_stride,
    nullptr,
    nullptr,
};

static const vx_rom_map_elem_t framebuffer_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&framebuffer_deinit_obj)},
};
static VX_DEFINE_CONST_DICT(framebuffer_locals_dict, framebuffer_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(sharpdisplay_framebuffer_type, VX_QSTR_SharpMemoryFramebuffer, 0,
    vx_slot_make_new(framebuffer_make_new),
    vx_slot_buffer(framebuffer_get_buffer),
    vx_slot_protocol(&sharpdisplay_framebuffer_proto),
    vx_slot_locals_dict(&framebuffer_locals_dict));
