// gifio.OnDiskGif(filename, *, use_palette=False): an animated GIF played
// frame by frame into a bitmap.
#include "shared-bindings/gifio/OnDiskGif.h"

#include "py/argcheck.h"
#include "py/objproperty.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/file_arg.h"

static gifio_ondiskgif_t *native_gif(vx_obj_t self_in) {
    gifio_ondiskgif_t *self = VX_OBJ_TO_PTR<gifio_ondiskgif_t>(self_in);
    if (common_hal_gifio_ondiskgif_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static vx_obj_t ondiskgif_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_filename, ARG_use_palette };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_filename, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_use_palette, VX_ARG_BOOL | VX_ARG_KW_ONLY, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t file = displayio_binary_file_arg(args[ARG_filename].u_obj);
    // With a finaliser: the decoder's memory lies outside the collected heap.
    gifio_ondiskgif_t *self = vx_obj_malloc_with_finaliser(gifio_ondiskgif_t, type);
    self->decoder = nullptr;
    self->bitmap = nullptr;
    common_hal_gifio_ondiskgif_construct(self, file, args[ARG_use_palette].u_bool);
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t ondiskgif_deinit(vx_obj_t self_in) {
    common_hal_gifio_ondiskgif_deinit(VX_OBJ_TO_PTR<gifio_ondiskgif_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(ondiskgif_deinit_obj, ondiskgif_deinit);

static vx_obj_t ondiskgif_enter(vx_obj_t self_in) {
    native_gif(self_in);
    return self_in;
}
static VX_DEFINE_CONST_FUN_OBJ_1(ondiskgif_enter_obj, ondiskgif_enter);

static vx_obj_t ondiskgif_exit(size_t n_args, const vx_obj_t *args) {
    (void)n_args;
    common_hal_gifio_ondiskgif_deinit(VX_OBJ_TO_PTR<gifio_ondiskgif_t>(args[0]));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ondiskgif_exit_obj, 4, 4, ondiskgif_exit);

static vx_obj_t ondiskgif_next_frame(vx_obj_t self_in) {
    return vx_obj_new_float(common_hal_gifio_ondiskgif_next_frame(native_gif(self_in)));
}
static VX_DEFINE_CONST_FUN_OBJ_1(ondiskgif_next_frame_obj, ondiskgif_next_frame);

static vx_obj_t ondiskgif_get_width(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_gif(self_in)->bitmap->width);
}
VX_PROPERTY_GETTER(ondiskgif_width_obj, ondiskgif_get_width);

static vx_obj_t ondiskgif_get_height(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_gif(self_in)->bitmap->height);
}
VX_PROPERTY_GETTER(ondiskgif_height_obj, ondiskgif_get_height);

static vx_obj_t ondiskgif_get_bitmap(vx_obj_t self_in) {
    return VX_OBJ_FROM_PTR(native_gif(self_in)->bitmap);
}
VX_PROPERTY_GETTER(ondiskgif_bitmap_obj, ondiskgif_get_bitmap);

static vx_obj_t ondiskgif_get_palette(vx_obj_t self_in) {
    gifio_ondiskgif_t *self = native_gif(self_in);
    return self->palette == nullptr ? vx_const_none : VX_OBJ_FROM_PTR(self->palette);
}
VX_PROPERTY_GETTER(ondiskgif_palette_obj, ondiskgif_get_palette);

static vx_obj_t ondiskgif_get_frame_count(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(native_gif(self_in)->frame_count);
}
VX_PROPERTY_GETTER(ondiskgif_frame_count_obj, ondiskgif_get_frame_count);

static vx_obj_t ondiskgif_get_duration(vx_obj_t self_in) {
    return vx_obj_new_float((float)native_gif(self_in)->duration / 1000.0f);
}
VX_PROPERTY_GETTER(ondiskgif_duration_obj, ondiskgif_get_duration);

static vx_obj_t ondiskgif_get_min_delay(vx_obj_t self_in) {
    return vx_obj_new_float((float)native_gif(self_in)->min_delay / 1000.0f);
}
VX_PROPERTY_GETTER(ondiskgif_min_delay_obj, ondiskgif_get_min_delay);

static vx_obj_t ondiskgif_get_max_delay(vx_obj_t self_in) {
    return vx_obj_new_float((float)native_gif(self_in)->max_delay / 1000.0f);
}
VX_PROPERTY_GETTER(ondiskgif_max_delay_obj, ondiskgif_get_max_delay);

// The collector's finaliser: the decoder's memory is released even when the
// program never deinitialised the object.
static vx_obj_t ondiskgif___del__(vx_obj_t self_in) {
    gifio_ondiskgif_t *self = VX_OBJ_TO_PTR<gifio_ondiskgif_t>(self_in);
    gifio_decoder_close(self->decoder);
    self->decoder = nullptr;
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(ondiskgif___del___obj, ondiskgif___del__);

static const vx_rom_map_elem_t ondiskgif_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR___del__), VX_ROM_PTR(&ondiskgif___del___obj)},
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&ondiskgif_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&ondiskgif_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&ondiskgif_exit_obj)},
    {VX_ROM_QSTR(VX_QSTR_height), VX_ROM_PTR(&ondiskgif_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_bitmap), VX_ROM_PTR(&ondiskgif_bitmap_obj)},
    {VX_ROM_QSTR(VX_QSTR_palette), VX_ROM_PTR(&ondiskgif_palette_obj)},
    {VX_ROM_QSTR(VX_QSTR_width), VX_ROM_PTR(&ondiskgif_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_next_frame), VX_ROM_PTR(&ondiskgif_next_frame_obj)},
    {VX_ROM_QSTR(VX_QSTR_duration), VX_ROM_PTR(&ondiskgif_duration_obj)},
    {VX_ROM_QSTR(VX_QSTR_frame_count), VX_ROM_PTR(&ondiskgif_frame_count_obj)},
    {VX_ROM_QSTR(VX_QSTR_min_delay), VX_ROM_PTR(&ondiskgif_min_delay_obj)},
    {VX_ROM_QSTR(VX_QSTR_max_delay), VX_ROM_PTR(&ondiskgif_max_delay_obj)},
};
static VX_DEFINE_CONST_DICT(ondiskgif_locals_dict, ondiskgif_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(gifio_ondiskgif_type, VX_QSTR_OnDiskGif, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(ondiskgif_make_new),
    vx_slot_locals_dict(&ondiskgif_locals_dict));
