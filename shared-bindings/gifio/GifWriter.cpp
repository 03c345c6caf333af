// gifio.GifWriter(file, width, height, colorspace, loop=True, dither=False).
#include "shared-bindings/gifio/GifWriter.h"

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/Colorspace.h"

static gifio_gifwriter_t *native_writer(vx_obj_t self_in) {
    gifio_gifwriter_t *self = VX_OBJ_TO_PTR<gifio_gifwriter_t>(self_in);
    if (common_hal_gifio_gifwriter_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static vx_obj_t gifwriter_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_file, ARG_width, ARG_height, ARG_colorspace, ARG_loop, ARG_dither };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_file, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_width, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_height, VX_ARG_INT | VX_ARG_REQUIRED, {.u_int = 0}},
        {VX_QSTR_colorspace, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_loop, VX_ARG_BOOL, {.u_bool = true}},
        {VX_QSTR_dither, VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_int_t width = vx_arg_validate_int_range(args[ARG_width].u_int, 1, 65535, VX_QSTR_width);
    vx_int_t height = vx_arg_validate_int_range(args[ARG_height].u_int, 1, 65535, VX_QSTR_height);
    displayio_colorspace_t cs = displayio_colorspace_from_obj(args[ARG_colorspace].u_obj, VX_QSTR_colorspace);
    switch (cs) {
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
        case DISPLAYIO_COLORSPACE_L8:
            break;
        default:
            vx_raise_TypeError(VX_ERROR_TEXT("unsupported colorspace for GifWriter"));
    }
    vx_obj_t file = args[ARG_file].u_obj;
    bool own = vx_obj_is_str(file);
    if (own) {
        vx_obj_t open_args[2] = {file, VX_OBJ_NEW_QSTR(VX_QSTR_wb)};
        file = vx_call_function_n_kw(VX_OBJ_FROM_PTR(&vx_builtin_open_obj), 2, 0, open_args);
    } else {
        const vx_stream_p_t *p = vx_get_stream(file);
        if (p == nullptr || p->is_text || p->write == nullptr || p->ioctl == nullptr) {
            vx_raise_TypeError(VX_ERROR_TEXT("file must be a file opened in byte mode"));
        }
    }
    gifio_gifwriter_t *self = vx_obj_malloc(gifio_gifwriter_t, type);
    self->file = VX_OBJ_NULL;
    common_hal_gifio_gifwriter_construct(self, file, own, (int)width, (int)height, cs, args[ARG_loop].u_bool,
                                         args[ARG_dither].u_bool);
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t gifwriter_add_frame(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_bitmap, ARG_delay };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_delay, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
    };
    gifio_gifwriter_t *self = native_writer(pos_args[0]);
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    float delay = args[ARG_delay].u_obj == vx_const_none ? 0.1f : vx_obj_get_float(args[ARG_delay].u_obj);
    if (!(delay >= 0.0f)) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q must be >= %d"), VX_QSTR_delay, 0);
    }
    if (delay > 655.0f) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q must be <= %d"), VX_QSTR_delay, 655);
    }
    vx_buffer_info_t info;
    vx_get_buffer_raise(args[ARG_bitmap].u_obj, &info, VX_BUFFER_READ);
    size_t per = self->colorspace == DISPLAYIO_COLORSPACE_L8 ? 1 : 2;
    if (info.len < (size_t)self->width * self->height * per) {
        vx_raise_IndexError(VX_ERROR_TEXT("index out of range"));
    }
    common_hal_gifio_gifwriter_add_frame(self, info.buf, info.len, delay);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(gifwriter_add_frame_obj, 1, gifwriter_add_frame);

static vx_obj_t gifwriter_deinit(vx_obj_t self_in) {
    common_hal_gifio_gifwriter_deinit(VX_OBJ_TO_PTR<gifio_gifwriter_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(gifwriter_deinit_obj, gifwriter_deinit);

static vx_obj_t gifwriter_enter(vx_obj_t self_in) {
    native_writer(self_in);
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(gifwriter_enter_obj, gifwriter_enter);

static vx_obj_t gifwriter_exit(size_t n_args, const vx_obj_t *args) {
    (void)n_args;
    common_hal_gifio_gifwriter_deinit(VX_OBJ_TO_PTR<gifio_gifwriter_t>(args[0]));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gifwriter_exit_obj, 4, 4, gifwriter_exit);

static const vx_rom_map_elem_t gifwriter_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_add_frame), VX_ROM_PTR(&gifwriter_add_frame_obj)},
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&gifwriter_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&gifwriter_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&gifwriter_exit_obj)},
};
static VX_DEFINE_CONST_DICT(gifwriter_locals_dict, gifwriter_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(gifio_gifwriter_type, VX_QSTR_GifWriter, 0,
    vx_slot_make_new(gifwriter_make_new),
    vx_slot_locals_dict(&gifwriter_locals_dict));
