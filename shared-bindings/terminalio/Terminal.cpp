// terminalio.Terminal: a text terminal over tile grids, written as a stream.
#include "shared-bindings/terminalio/Terminal.h"

#include "py/argcheck.h"
#include "py/moderrno.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/fontio/BuiltinFont.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"

// Gives scripts a text terminal that is built from tile grids and a font and then used as an
// output stream. The constructor checks its arguments and hands them to the common_hal code, which
// does the drawing. Text written by a script goes through the generic stream write method, which
// reaches terminal_write by way of the stream record in the type's protocol slot. The cursor
// position can be read but not set.
static displayio_tilegrid_t *tilegrid_arg(vx_obj_t obj, qstr name) {
    displayio_tilegrid_t *g = displayio_tilegrid_maybe(obj);
    if (g == nullptr) {
        // Called for the TypeError it raises, which carries the argument's name, so callers need
        // no null check.
        vx_arg_validate_type(obj, &displayio_tilegrid_type, name);
    }
    return g;
}

static vx_obj_t terminal_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_scroll_area, ARG_font, ARG_status_bar };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_scroll_area, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_font, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_status_bar, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = vx_const_none}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    displayio_tilegrid_t *scroll_area = tilegrid_arg(args[ARG_scroll_area].u_obj, VX_QSTR_scroll_area);
    displayio_tilegrid_t *status_bar = nullptr;
    // The status bar is optional; None leaves the pointer null, and that is what the construct
    // call receives.
    if (args[ARG_status_bar].u_obj != vx_const_none) {
        status_bar = tilegrid_arg(args[ARG_status_bar].u_obj, VX_QSTR_status_bar);
    }
    vx_obj_t font = args[ARG_font].u_obj;
    // Exactly two font types are accepted, and anything else raises before the terminal is
    // allocated.
    if (!vx_obj_is_type(font, &fontio_builtinfont_type) && !vx_obj_is_type(font, &lvfontio_ondiskfont_type)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("unsupported %q type"), VX_QSTR_font);
    }
    // The scroll area needs at least two tiles in all: 2 by 1 passes and 1 by 1 raises. The cast
    // comes before the multiplication so that the product is worked out in the wider type.
    vx_arg_validate_int_min((vx_int_t)scroll_area->width_in_tiles * scroll_area->height_in_tiles, 2,
                            VX_QSTR_scroll_area_area);
    terminalio_terminal_obj_t *self = vx_obj_malloc(terminalio_terminal_obj_t, type);
    common_hal_terminalio_terminal_construct(self, scroll_area, font, status_bar);
    return VX_OBJ_FROM_PTR(self);
}

// Returns the count reported by the common_hal write. It has no failure path of its own, so
// errcode is left untouched.
static vx_uint_t terminal_write(vx_obj_t self_in, const void *buf, vx_uint_t size, int *errcode) {
    (void)errcode;
    terminalio_terminal_obj_t *self = VX_OBJ_TO_PTR<terminalio_terminal_obj_t>(self_in);
    return common_hal_terminalio_terminal_write(self, static_cast<const uint8_t *>(buf), size);
}

static vx_uint_t terminal_ioctl(vx_obj_t self_in, vx_uint_t request, uintptr_t arg, int *errcode) {
    terminalio_terminal_obj_t *self = VX_OBJ_TO_PTR<terminalio_terminal_obj_t>(self_in);
    if (request == VX_STREAM_POLL) {
        // Only writing can be reported as ready. A poll for both reading and writing gets just the
        // write bit back, and a poll for reading alone gets 0.
        return (arg & VX_STREAM_POLL_WR) && common_hal_terminalio_terminal_ready_to_tx(self) ? VX_STREAM_POLL_WR : 0;
    }
    *errcode = VX_EINVAL;
    // Requests other than a poll are refused with EINVAL through errcode.
    return VX_STREAM_ERROR;
}

static vx_obj_t terminal_get_cursor_x(vx_obj_t self_in) {
    terminalio_terminal_obj_t *self = VX_OBJ_TO_PTR<terminalio_terminal_obj_t>(self_in);
    return VX_OBJ_NEW_SMALL_INT(common_hal_terminalio_terminal_get_cursor_x(self));
}
VX_PROPERTY_GETTER(terminal_cursor_x_obj, terminal_get_cursor_x);

// Like cursor_x, asks the common_hal code on each read, so the value is current and not a stored
// copy.
static vx_obj_t terminal_get_cursor_y(vx_obj_t self_in) {
    terminalio_terminal_obj_t *self = VX_OBJ_TO_PTR<terminalio_terminal_obj_t>(self_in);
    return VX_OBJ_NEW_SMALL_INT(common_hal_terminalio_terminal_get_cursor_y(self));
}
VX_PROPERTY_GETTER(terminal_cursor_y_obj, terminal_get_cursor_y);

// There is no read method here, in keeping with the null read function in the stream record below.
static const vx_rom_map_elem_t terminal_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_write), VX_ROM_PTR(&vx_stream_write_obj)},
    {VX_ROM_QSTR(VX_QSTR_cursor_x), VX_ROM_PTR(&terminal_cursor_x_obj)},
    {VX_ROM_QSTR(VX_QSTR_cursor_y), VX_ROM_PTR(&terminal_cursor_y_obj)},
};
static VX_DEFINE_CONST_DICT(terminal_locals_dict, terminal_locals_dict_table);

// The fields are positional: nullptr stands in the read slot, followed by the write and ioctl
// functions.
static const vx_stream_p_t terminal_stream_p = {
    VX_STREAM_PROTOCOL_ID, nullptr, terminal_write, terminal_ioctl, false, false, false, false,
};

VX_DEFINE_CONST_OBJ_TYPE(terminalio_terminal_type, VX_QSTR_Terminal, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(terminal_make_new),
    vx_slot_protocol(&terminal_stream_p),
    vx_slot_locals_dict(&terminal_locals_dict));
