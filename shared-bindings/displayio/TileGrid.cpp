// displayio.TileGrid: a grid of tiles from one bitmap through a pixel shader.
#include "shared-bindings/displayio/TileGrid.h"

#include "py/argcheck.h"
#include "py/objproperty.h"
#include "py/objseq.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"

// Connects Python's tile grid object to the native one, checking and narrowing values on the way.
// Properties, methods and subscripts first reach the native grid through native_tilegrid, which
// also accepts instances of Python subclasses. The constructor derives the tile layout from the
// bitmap's size, and later calls rely on it: tile writes are checked against tiles_in_bitmap, and
// a replacement bitmap must have the old size. A shader passes validate_shader and then
// bind_mapper, both at construction and when it is replaced.
displayio_tilegrid_t *displayio_tilegrid_maybe(vx_obj_t obj) {
    if (vx_obj_is_type(obj, &displayio_tilegrid_type)) {
        return VX_OBJ_TO_PTR<displayio_tilegrid_t>(obj);
    }
    // An instance of a Python subclass is a different object from the native grid it wraps, so the
    // native part has to be looked up before its fields can be used.
    vx_obj_t native = vx_obj_cast_to_native_base(obj, VX_OBJ_FROM_PTR(&displayio_tilegrid_type));
    if (native == VX_OBJ_NULL) {
        return nullptr;
    }
    // A subclass instance can exist before its native part has been constructed, so this check
    // comes before the pointer is handed out.
    vx_obj_assert_native_inited(native);
    return VX_OBJ_TO_PTR<displayio_tilegrid_t>(native);
}

// The raising form of displayio_tilegrid_maybe, for callers that cannot go on without a grid; the
// pointer it returns is never null.
static displayio_tilegrid_t *native_tilegrid(vx_obj_t obj) {
    displayio_tilegrid_t *g = displayio_tilegrid_maybe(obj);
    if (g == nullptr) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Must be a %q subclass."), VX_QSTR_TileGrid);
    }
    return g;
}

// The sources a grid can show and their size in pixels; anything else
// raises the type error naming `name`.
static void source_size(vx_obj_t bitmap, qstr name, uint16_t *width, uint16_t *height) {
    // Sources are matched by type directly, with no search for a native base as is done for grids.
    // Each branch casts to its own struct, so a new kind of source needs its own branch here.
    if (vx_obj_is_type(bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *b = VX_OBJ_TO_PTR<displayio_bitmap_t>(bitmap);
        *width = b->width;
        *height = b->height;
        return;
    }
    if (vx_obj_is_type(bitmap, &displayio_ondiskbitmap_type)) {
        displayio_ondiskbitmap_t *b = VX_OBJ_TO_PTR<displayio_ondiskbitmap_t>(bitmap);
        *width = b->width;
        *height = b->height;
        return;
    }
    vx_raise_TypeError_varg(VX_ERROR_TEXT("unsupported %q type"), name);
}

// Returns the shader unchanged so that the check can be used inside an assignment. It raises
// before the caller has altered anything.
static vx_obj_t validate_shader(vx_obj_t shader) {
    if (vx_obj_is_type(shader, &displayio_palette_type) || vx_obj_is_type(shader, &displayio_colorconverter_type) ||
        vx_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        return shader;
    }
    vx_raise_TypeError_varg(VX_ERROR_TEXT("unsupported %q type"), VX_QSTR_pixel_shader);
}

// A per-tile mapper used as the grid's shader learns the grid's size.
static void bind_mapper(displayio_tilegrid_t *self, vx_obj_t self_obj, vx_obj_t shader) {
    // Other shaders need no binding, so callers can pass any validated shader without testing its
    // type first.
    if (vx_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_bind(VX_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(shader), self,
                                                 self_obj);
    }
}

// The range is checked before the cast to 16 bits; without that, 40000 would silently turn into
// -25536.
static int16_t coordinate(vx_obj_t v, qstr name) {
    return (int16_t)vx_arg_validate_int_range(vx_obj_get_int(v), -32768, 32767, name);
}

static vx_obj_t tilegrid_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *all_args) {
    enum { ARG_bitmap, ARG_pixel_shader, ARG_width, ARG_height, ARG_tile_width, ARG_tile_height, ARG_default_tile,
           ARG_x, ARG_y };
    // Only bitmap may be given by position. A tile size of 0 stands for the whole bitmap, and x
    // and y arrive as objects because coordinate does their conversion.
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_bitmap, VX_ARG_OBJ | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_pixel_shader, VX_ARG_OBJ | VX_ARG_KW_ONLY | VX_ARG_REQUIRED, {.u_rom_obj = VX_OBJ_NULL}},
        {VX_QSTR_width, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1}},
        {VX_QSTR_height, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 1}},
        {VX_QSTR_tile_width, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_tile_height, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_default_tile, VX_ARG_INT | VX_ARG_KW_ONLY, {.u_int = 0}},
        {VX_QSTR_x, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
        {VX_QSTR_y, VX_ARG_OBJ | VX_ARG_KW_ONLY, {.u_rom_obj = VX_ROM_INT(0)}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all_kw_array(n_args, n_kw, all_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t bitmap = args[ARG_bitmap].u_obj;
    uint16_t bitmap_width, bitmap_height;
    source_size(bitmap, VX_QSTR_bitmap, &bitmap_width, &bitmap_height);
    vx_obj_t shader = validate_shader(args[ARG_pixel_shader].u_obj);
    vx_int_t tile_width = vx_arg_validate_int_range(args[ARG_tile_width].u_int, 0, 65535, VX_QSTR_tile_width);
    vx_int_t tile_height = vx_arg_validate_int_range(args[ARG_tile_height].u_int, 0, 65535, VX_QSTR_tile_height);
    // An omitted tile size makes the whole bitmap a single tile in that direction.
    if (tile_width == 0) {
        tile_width = bitmap_width;
    }
    if (tile_height == 0) {
        tile_height = bitmap_height;
    }
    // The zero test must come first, since the remainder would otherwise divide by zero; the width
    // can still be 0 here only if the bitmap's own width is 0. A 64-pixel bitmap takes 16-pixel
    // tiles, but not 24-pixel ones (remainder 16) or 128-pixel ones (remainder 64).
    if (tile_width == 0 || bitmap_width % tile_width != 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("Tile width must exactly divide bitmap width"));
    }
    if (tile_height == 0 || bitmap_height % tile_height != 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("Tile height must exactly divide bitmap height"));
    }
    // The grid's pixel size must fit the display's 16-bit coordinates.
    vx_int_t width = vx_arg_validate_int_range(args[ARG_width].u_int, 1, 32767 / tile_width, VX_QSTR_width);
    // With 16-pixel tiles the limit is 32767 / 16 = 2047, which spans 32752 pixels; one more tile
    // would reach 32768. A tile larger than 32767 pixels makes the limit 0, so no count is
    // accepted.
    vx_int_t height = vx_arg_validate_int_range(args[ARG_height].u_int, 1, 32767 / tile_height, VX_QSTR_height);
    uint16_t bitmap_width_in_tiles = (uint16_t)(bitmap_width / tile_width);
    // The product is taken in 32 bits because it can exceed 16: a 64 by 32 bitmap with 16-pixel
    // tiles has 4 * 2 = 8 tiles, but a 300 by 300 bitmap with 1-pixel tiles has 90000.
    uint32_t tiles_in_bitmap = (uint32_t)bitmap_width_in_tiles * (bitmap_height / tile_height);
    // The count is stored in 16 bits, so it is capped instead of being allowed to wrap. In a
    // larger bitmap the tiles from index 65535 on cannot be selected.
    if (tiles_in_bitmap > 65535) {
        tiles_in_bitmap = 65535;
    }
    // A bitmap without tiles would make this range 0 to -1, which rejects every default.
    vx_int_t default_tile = vx_arg_validate_int_range(args[ARG_default_tile].u_int, 0, (vx_int_t)tiles_in_bitmap - 1,
                                                      VX_QSTR_default_tile);
    int16_t x = coordinate(args[ARG_x].u_obj, VX_QSTR_x);
    int16_t y = coordinate(args[ARG_y].u_obj, VX_QSTR_y);
    // Allocation waits until the checks above have passed, so the narrowing casts below cannot
    // lose bits.
    displayio_tilegrid_t *self = vx_obj_malloc(displayio_tilegrid_t, type);
    common_hal_displayio_tilegrid_construct(self, bitmap, bitmap_width_in_tiles, (uint16_t)tiles_in_bitmap, shader,
                                            (uint16_t)width, (uint16_t)height, (uint16_t)tile_width,
                                            (uint16_t)tile_height, x, y, (uint16_t)default_tile);
    // Binding comes after construction because the mapper is handed the grid itself, whose fields
    // must be filled in by then.
    bind_mapper(self, VX_OBJ_FROM_PTR(self), shader);
    return VX_OBJ_FROM_PTR(self);
}

// Generates a getter, a setter and the property object for one flag. The name is pasted into the
// common_hal calls and into the tilegrid_..._obj that the locals table refers to, so it must match
// in all of them. The setter takes any object by its truth value, and the last line has no
// semicolon because the use supplies it.
#define BOOL_PROPERTY(name)                                                                          \
    static vx_obj_t tilegrid_get_##name(vx_obj_t self_in) {                                          \
        return vx_obj_new_bool(common_hal_displayio_tilegrid_get_##name(native_tilegrid(self_in)));  \
    }                                                                                                \
    static vx_obj_t tilegrid_set_##name(vx_obj_t self_in, vx_obj_t v) {                              \
        common_hal_displayio_tilegrid_set_##name(native_tilegrid(self_in), vx_obj_is_true(v));       \
        return vx_const_none;                                                                        \
    }                                                                                                \
    VX_PROPERTY_GETSET(tilegrid_##name##_obj, tilegrid_get_##name, tilegrid_set_##name)

BOOL_PROPERTY(hidden);
BOOL_PROPERTY(flip_x);
BOOL_PROPERTY(flip_y);
BOOL_PROPERTY(transpose_xy);

static vx_obj_t tilegrid_get_x(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_x(native_tilegrid(self_in)));
}
// The new value is range-checked before the native setter runs, so a bad coordinate leaves the
// position as it was.
static vx_obj_t tilegrid_set_x(vx_obj_t self_in, vx_obj_t v) {
    displayio_tilegrid_t *self = native_tilegrid(self_in);
    common_hal_displayio_tilegrid_set_x(self, coordinate(v, VX_QSTR_x));
    return vx_const_none;
}
VX_PROPERTY_GETSET(tilegrid_x_obj, tilegrid_get_x, tilegrid_set_x);

static vx_obj_t tilegrid_get_y(vx_obj_t self_in) {
    return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_y(native_tilegrid(self_in)));
}
static vx_obj_t tilegrid_set_y(vx_obj_t self_in, vx_obj_t v) {
    displayio_tilegrid_t *self = native_tilegrid(self_in);
    common_hal_displayio_tilegrid_set_y(self, coordinate(v, VX_QSTR_y));
    return vx_const_none;
}
VX_PROPERTY_GETSET(tilegrid_y_obj, tilegrid_get_y, tilegrid_set_y);

static vx_obj_t tilegrid_get_pixel_shader(vx_obj_t self_in) {
    return common_hal_displayio_tilegrid_get_pixel_shader(native_tilegrid(self_in));
}
static vx_obj_t tilegrid_set_pixel_shader(vx_obj_t self_in, vx_obj_t v) {
    displayio_tilegrid_t *self = native_tilegrid(self_in);
    // An unsupported shader raises here, before the mapper or the grid has been changed.
    vx_obj_t shader = validate_shader(v);
    // The mapper is bound before the grid switches to it, so the grid never holds a mapper that
    // has not been given its grid.
    bind_mapper(self, self_in, shader);
    common_hal_displayio_tilegrid_set_pixel_shader(self, shader);
    return vx_const_none;
}
VX_PROPERTY_GETSET(tilegrid_pixel_shader_obj, tilegrid_get_pixel_shader, tilegrid_set_pixel_shader);

static vx_obj_t tilegrid_get_bitmap(vx_obj_t self_in) {
    return common_hal_displayio_tilegrid_get_bitmap(native_tilegrid(self_in));
}
static vx_obj_t tilegrid_set_bitmap(vx_obj_t self_in, vx_obj_t v) {
    displayio_tilegrid_t *self = native_tilegrid(self_in);
    uint16_t new_w, new_h, old_w, old_h;
    // This call also does the type check: an unsupported object raises before the sizes are
    // compared.
    source_size(v, VX_QSTR_bitmap, &new_w, &new_h);
    source_size(self->bitmap, VX_QSTR_bitmap, &old_w, &old_h);
    // Equal size in pixels keeps the layout worked out at construction valid, along with the tile
    // indexes already stored. A 128 by 16 bitmap cannot replace a 64 by 32 one, even though both
    // hold eight 16-pixel tiles, because the tiles per row would differ.
    if (new_w != old_w || new_h != old_h) {
        vx_raise_ValueError(VX_ERROR_TEXT("New bitmap must be same size as old bitmap"));
    }
    common_hal_displayio_tilegrid_set_bitmap(self, v);
    return vx_const_none;
}
VX_PROPERTY_GETSET(tilegrid_bitmap_obj, tilegrid_get_bitmap, tilegrid_set_bitmap);

// Generates a getter and a read-only property for a 16-bit value. There is no setter because the
// constructor checked these sizes together, and changing one alone would break that.
#define U16_GETTER(name)                                                                             \
    static vx_obj_t tilegrid_get_##name(vx_obj_t self_in) {                                          \
        return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_##name(native_tilegrid(self_in))); \
    }                                                                                                \
    VX_PROPERTY_GETTER(tilegrid_##name##_obj, tilegrid_get_##name)

U16_GETTER(width);
U16_GETTER(height);
U16_GETTER(tile_width);
U16_GETTER(tile_height);

static vx_obj_t tilegrid_contains(vx_obj_t self_in, vx_obj_t touch) {
    displayio_tilegrid_t *self = native_tilegrid(self_in);
    vx_obj_t *items;
    // The argument must hold exactly three items, although only the first two are used.
    vx_obj_get_array_fixed_n(touch, 3, &items);
    vx_int_t x = vx_obj_get_int(items[0]);
    vx_int_t y = vx_obj_get_int(items[1]);
    // A point beyond 16 bits cannot lie in the grid's coordinate range, so the answer is false and
    // not an error. The test also keeps the casts below from wrapping such a point back onto the
    // grid.
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
        return vx_const_false;
    }
    return vx_obj_new_bool(common_hal_displayio_tilegrid_contains(self, (int16_t)x, (int16_t)y));
}
static VX_DEFINE_CONST_FUN_OBJ_2(tilegrid_contains_obj, tilegrid_contains);

// Reads or writes one tile, addressed either by a flat index or by an (x, y) pair. A value of
// VX_OBJ_SENTINEL means a read, and anything else that passes the first checks is the tile index
// to store.
static vx_obj_t tilegrid_subscr(vx_obj_t self_in, vx_obj_t index_obj, vx_obj_t value) {
    displayio_tilegrid_t *self = native_tilegrid(self_in);
    if (vx_obj_is_type(index_obj, &vx_type_slice)) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("Slices not supported"));
    }
    if (value == VX_OBJ_NULL || value == vx_const_none) {
        return VX_OBJ_NULL;  // neither deletion nor None is supported
    }
    vx_int_t x, y;
    // True and False are let through beside integers and count as 1 and 0, so they do not fall
    // into the pair branch.
    if (vx_obj_is_int(index_obj) || index_obj == vx_const_true || index_obj == vx_const_false) {
        vx_int_t i = vx_obj_get_int(index_obj);
        // A negative index does not count back from the end; it is out of bounds.
        if (i < 0) {
            vx_raise_IndexError(VX_ERROR_TEXT("Tile index out of bounds"));
        }
        // Flat indexes run row by row: in a grid 10 tiles wide, index 23 is x = 3, y = 2.
        x = i % self->width_in_tiles;
        y = i / self->width_in_tiles;
    } else {
        vx_obj_t *items;
        vx_obj_get_array_fixed_n(index_obj, 2, &items);
        x = vx_obj_get_int(items[0]);
        y = vx_obj_get_int(items[1]);
    }
    // Serves both forms of index. A flat index that is too large shows up in y: in a grid of 10 by
    // 5, index 50 gives y = 5.
    if (x < 0 || x >= self->width_in_tiles || y < 0 || y >= self->height_in_tiles) {
        vx_raise_IndexError(VX_ERROR_TEXT("Tile index out of bounds"));
    }
    if (value == VX_OBJ_SENTINEL) {
        return VX_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_tile(self, (uint16_t)x, (uint16_t)y));
    }
    // A bitmap with 8 tiles accepts 0 to 7. Checking here keeps stored indexes inside the bitmap
    // and makes the cast to 16 bits lossless.
    vx_int_t tile = vx_arg_validate_int_range(vx_obj_get_int(value), 0, (vx_int_t)self->tiles_in_bitmap - 1,
                                              VX_QSTR_tile);
    common_hal_displayio_tilegrid_set_tile(self, (uint16_t)x, (uint16_t)y, (uint16_t)tile);
    return vx_const_none;
}

// A property or method becomes visible to Python only through an entry here, so a new accessor
// needs both its object above and a line in this table.
static const vx_rom_map_elem_t tilegrid_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_hidden), VX_ROM_PTR(&tilegrid_hidden_obj)},
    {VX_ROM_QSTR(VX_QSTR_x), VX_ROM_PTR(&tilegrid_x_obj)},
    {VX_ROM_QSTR(VX_QSTR_y), VX_ROM_PTR(&tilegrid_y_obj)},
    {VX_ROM_QSTR(VX_QSTR_width), VX_ROM_PTR(&tilegrid_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_height), VX_ROM_PTR(&tilegrid_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_tile_width), VX_ROM_PTR(&tilegrid_tile_width_obj)},
    {VX_ROM_QSTR(VX_QSTR_tile_height), VX_ROM_PTR(&tilegrid_tile_height_obj)},
    {VX_ROM_QSTR(VX_QSTR_flip_x), VX_ROM_PTR(&tilegrid_flip_x_obj)},
    {VX_ROM_QSTR(VX_QSTR_flip_y), VX_ROM_PTR(&tilegrid_flip_y_obj)},
    {VX_ROM_QSTR(VX_QSTR_transpose_xy), VX_ROM_PTR(&tilegrid_transpose_xy_obj)},
    {VX_ROM_QSTR(VX_QSTR_pixel_shader), VX_ROM_PTR(&tilegrid_pixel_shader_obj)},
    {VX_ROM_QSTR(VX_QSTR_bitmap), VX_ROM_PTR(&tilegrid_bitmap_obj)},
    {VX_ROM_QSTR(VX_QSTR_contains), VX_ROM_PTR(&tilegrid_contains_obj)},
};
static VX_DEFINE_CONST_DICT(tilegrid_locals_dict, tilegrid_locals_dict_table);

// The address of this object is what displayio_tilegrid_maybe compares and casts against. It
// supplies subscripting but, unlike the palette type, no length or iteration handler.
VX_DEFINE_CONST_OBJ_TYPE(displayio_tilegrid_type, VX_QSTR_TileGrid, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(tilegrid_make_new),
    vx_slot_subscr(tilegrid_subscr),
    vx_slot_locals_dict(&tilegrid_locals_dict));
