// Tile grids: tile storage, screen areas from the transform, change tracking
// and compositing into a refresh buffer.
#include "shared-bindings/displayio/TileGrid.h"

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/compose.h"

// Keeps a grid of tile numbers with its position, and works out which parts of the screen a change
// to it makes stale. Setters store the new value and record its effect: a dirty cell, a full
// change or a move. On a refresh, get_refresh_areas turns those records into a linked list of
// screen areas, fill_area composites the grid into a buffer, and finish_refresh clears the
// records, in that order. Areas are half-open, and one with x1 equal to x2 counts as empty.
// Without a group's transform the null transform stands in.
void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, vx_obj_t bitmap, uint16_t bitmap_width_in_tiles,
                                             uint16_t tiles_in_bitmap, vx_obj_t pixel_shader, uint16_t width,
                                             uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x,
                                             int16_t y, uint16_t default_tile) {
    uint32_t total = (uint32_t)width * height;
    // Tile numbers stay below tiles_in_bitmap, so one byte is enough up to 255 tiles and larger
    // sets take two. wide_tiles() makes the same test; the two must agree, or the storage would be
    // read with the wrong entry size.
    bool wide = tiles_in_bitmap >= 256;
    // A small grid needs no allocation, as its numbers go into the bytes of the pointer itself.
    // With 4-byte pointers that is four 8-bit or two 16-bit entries: 2 by 2 cells over 100 tiles
    // fit inline, 3 by 2 do not.
    self->inline_tiles = total * (wide ? 2 : 1) <= sizeof(self->tiles_word);
    if (self->inline_tiles) {
        self->tiles = nullptr;
    } else {
        // Plain data: tile numbers only.
        self->tiles = static_cast<uint8_t *>(m_malloc_without_collect(total * (wide ? 2 : 1)));
    }
    // The pointer and the inline bytes share a union, so inline_tiles has to be tested first;
    // otherwise tile numbers would be used as an address.
    uint8_t *tiles = self->inline_tiles ? self->tiles_word : self->tiles;
    for (uint32_t i = 0; i < total; i++) {
        if (wide) {
            reinterpret_cast<uint16_t *>(tiles)[i] = default_tile;
        } else {
            tiles[i] = (uint8_t)default_tile;
        }
    }
    self->bitmap = bitmap;
    self->pixel_shader = pixel_shader;
    self->bitmap_width_in_tiles = bitmap_width_in_tiles;
    self->tiles_in_bitmap = tiles_in_bitmap;
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->tile_width = tile_width;
    self->tile_height = tile_height;
    // Size in source pixels, before transposition and scaling. The transform update at the end
    // reads it, so it has to be set by then.
    self->pixel_width = (uint16_t)(width * tile_width);
    self->pixel_height = (uint16_t)(height * tile_height);
    self->top_left_x = 0;
    self->top_left_y = 0;
    self->x = x;
    self->y = y;
    self->absolute_transform = nullptr;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    // Equal x1 and x2 mark the grid as not yet drawn. That alone makes the first refresh of a
    // visible grid cover its whole area, though every change flag starts false.
    self->previous_area = {-1, -1, -1, -1, nullptr};
    self->current_area = {0, 0, 0, 0, nullptr};
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    self->in_group = false;
    self->flip_x = false;
    self->flip_y = false;
    self->transpose_xy = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->rendered_hidden = false;
    // Placed as if in no group until a group takes it.
    displayio_tilegrid_update_transform(self, nullptr);
}

// The tile storage (inline or allocated); null when the grid has none.
static inline const uint8_t *tile_storage(const displayio_tilegrid_t *self) {
    return self->inline_tiles ? self->tiles_word : self->tiles;
}

// The entry size follows from tiles_in_bitmap, which no setter here changes, so the choice made at
// construction holds for later reads and writes.
static inline bool wide_tiles(const displayio_tilegrid_t *self) {
    return self->tiles_in_bitmap >= 256;
}

// Takes a cell of the tile map, not a place on screen: the scroll origin and flips play no part.
// The caller keeps x and y inside the grid.
uint16_t common_hal_displayio_tilegrid_get_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    const uint8_t *tiles = tile_storage(self);
    if (tiles == nullptr) {
        return 0;
    }
    // Row-major index: in a grid 10 cells wide, cell (3, 2) is entry 23.
    size_t i = (size_t)y * self->width_in_tiles + x;
    return wide_tiles(self) ? reinterpret_cast<const uint16_t *>(tiles)[i] : tiles[i];
}

void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile) {
    // Tested before anything is written, so a rejected number leaves the grid unchanged. It also
    // means the narrowing to 8 bits below loses nothing, since that storage is used only with
    // fewer than 256 tiles.
    if (tile >= self->tiles_in_bitmap) {
        vx_raise_ValueError(VX_ERROR_TEXT("Tile index out of bounds"));
    }
    uint8_t *tiles = self->inline_tiles ? self->tiles_word : self->tiles;
    if (tiles == nullptr) {
        return;
    }
    size_t i = (size_t)y * self->width_in_tiles + x;
    if (wide_tiles(self)) {
        reinterpret_cast<uint16_t *>(tiles)[i] = tile;
    } else {
        tiles[i] = (uint8_t)tile;
    }
    // Only this cell becomes stale, so a small change leads to a small redraw.
    displayio_tilegrid_mark_tile_dirty(self, x, y);
}

void common_hal_displayio_tilegrid_set_all_tiles(displayio_tilegrid_t *self, uint16_t tile) {
    if (tile >= self->tiles_in_bitmap) {
        vx_raise_ValueError(VX_ERROR_TEXT("Tile index out of bounds"));
    }
    uint8_t *tiles = self->inline_tiles ? self->tiles_word : self->tiles;
    if (tiles == nullptr) {
        return;
    }
    size_t total = (size_t)self->width_in_tiles * self->height_in_tiles;
    for (size_t i = 0; i < total; i++) {
        if (wide_tiles(self)) {
            reinterpret_cast<uint16_t *>(tiles)[i] = tile;
        } else {
            tiles[i] = (uint8_t)tile;
        }
    }
    // Every cell may differ now, so one flag replaces marking them one by one.
    self->full_change = true;
}

// Turns a cell of the tile map into the rectangle of source pixels where it is shown, and adds it
// to dirty_area. Flips, transposition and the transform are left to get_refresh_areas, which
// applies them once to the collected rectangle.
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    // The scroll origin decides which map cell is shown first, and the map wraps round. The
    // remainder keeps the sign of the dividend, hence the correction: with 10 columns, origin 3
    // and x 1, -2 becomes column 8.
    int32_t c = ((int32_t)x - self->top_left_x) % self->width_in_tiles;
    if (c < 0) {
        c += self->width_in_tiles;
    }
    int32_t r = ((int32_t)y - self->top_left_y) % self->height_in_tiles;
    if (r < 0) {
        r += self->height_in_tiles;
    }
    displayio_area_t cell = {(int16_t)(c * self->tile_width), (int16_t)(r * self->tile_height),
                             (int16_t)((c + 1) * self->tile_width), (int16_t)((r + 1) * self->tile_height), nullptr};
    // dirty_area has meaning only while partial_change is set. The first change therefore
    // overwrites whatever an earlier refresh left there, and later ones grow the rectangle.
    if (self->partial_change) {
        displayio_area_union(&self->dirty_area, &cell, &self->dirty_area);
    } else {
        displayio_area_copy(&cell, &self->dirty_area);
    }
    self->partial_change = true;
}

// Scrolling leaves the tile map as it is but shifts which entry each cell shows, so the whole grid
// is redrawn.
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    self->top_left_x = x;
    self->top_left_y = y;
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_hidden(displayio_tilegrid_t *self) {
    return self->hidden;
}

void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden) {
    self->hidden = hidden;
    self->rendered_hidden = false;
    // Hiding needs no flag, because get_refresh_areas looks at the hidden state first and returns
    // the area last drawn. Showing again needs a full redraw of the grid's own pixels.
    if (!hidden) {
        self->full_change = true;
    }
}

// Kept apart from the grid's own hidden flag, so that showing the parent again does not reveal a
// grid that was hidden by itself.
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden) {
    self->hidden_by_parent = hidden;
    self->rendered_hidden = false;
    if (!hidden) {
        self->full_change = true;
    }
}

// The screen span of one of the grid's axes: `pos` in the parent's units,
// `len` local units long, along display x or y.
static void span(const displayio_buffer_transform_t *t, bool along_display_y, int32_t pos, int32_t len, int32_t *lo,
                 int32_t *hi) {
    // 64-bit arithmetic, so that a large position times a large scale cannot overflow before the
    // limits are applied.
    int64_t origin = along_display_y ? t->y : t->x;
    int64_t step = along_display_y ? t->dy : t->dx;
    int64_t a = origin + (int64_t)pos * step;
    int64_t b = origin + (int64_t)(pos + len) * step;
    // A negative step mirrors the axis and makes the ends come out reversed. With origin 320, step
    // -1, position 10 and length 16 they are 310 and 294, stored as 294 to 310.
    if (b < a) {
        int64_t s = a;
        a = b;
        b = s;
    }
    // Keeps both ends well within 32 bits, so that they can be stored in the int32_t results.
    const int64_t lim = (int64_t)1 << 30;
    *lo = (int32_t)(a < -lim ? -lim : a > lim ? lim : a);
    *hi = (int32_t)(b < -lim ? -lim : b > lim ? lim : b);
}

// Recomputes the one display axis that the grid's x position affects and leaves the other alone.
// The unclamped span and the clamped current_area are written together and have to stay in step.
static void update_current_x(displayio_tilegrid_t *self) {
    const displayio_buffer_transform_t *t =
        self->absolute_transform != nullptr ? self->absolute_transform : &displayio_null_transform;
    // A transposed grid lays its source rows along x, so its extent there is the pixel height.
    int32_t w = self->transpose_xy ? self->pixel_height : self->pixel_width;
    // Under a transposed transform the parent's x runs along the display's y, so the y pair is the
    // one to change.
    if (t->transpose_xy) {
        span(t, true, self->x, w, &self->span_y1, &self->span_y2);
        self->current_area.y1 = displayio_area_clamp(self->span_y1);
        self->current_area.y2 = displayio_area_clamp(self->span_y2);
    } else {
        span(t, false, self->x, w, &self->span_x1, &self->span_x2);
        self->current_area.x1 = displayio_area_clamp(self->span_x1);
        self->current_area.x2 = displayio_area_clamp(self->span_x2);
    }
}

// The counterpart of update_current_x for the grid's y position; together they fill both display
// axes, whichever way the transform is turned.
static void update_current_y(displayio_tilegrid_t *self) {
    const displayio_buffer_transform_t *t =
        self->absolute_transform != nullptr ? self->absolute_transform : &displayio_null_transform;
    int32_t h = self->transpose_xy ? self->pixel_width : self->pixel_height;
    if (t->transpose_xy) {
        span(t, false, self->y, h, &self->span_x1, &self->span_x2);
        self->current_area.x1 = displayio_area_clamp(self->span_x1);
        self->current_area.x2 = displayio_area_clamp(self->span_x2);
    } else {
        span(t, true, self->y, h, &self->span_y1, &self->span_y2);
        self->current_area.y1 = displayio_area_clamp(self->span_y1);
        self->current_area.y2 = displayio_area_clamp(self->span_y2);
    }
}

// Attaches the grid to a group's transform, or detaches it with null. The pointer is kept, not a
// copy, so the transform has to outlive its use here.
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform) {
    self->in_group = transform != nullptr;
    self->absolute_transform = transform;
    // A new transform may put the grid elsewhere, so the old place has to be redrawn too.
    if (transform != nullptr) {
        self->moved = true;
    }
    update_current_x(self);
    update_current_y(self);
}

int16_t common_hal_displayio_tilegrid_get_x(displayio_tilegrid_t *self) {
    return self->x;
}

void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x) {
    if (self->x == x) {
        return;
    }
    self->x = x;
    self->moved = true;
    // Outside a group the screen area is left as it was; update_transform computes both axes
    // afresh when a group takes the grid.
    if (self->absolute_transform != nullptr) {
        update_current_x(self);
    }
}

int16_t common_hal_displayio_tilegrid_get_y(displayio_tilegrid_t *self) {
    return self->y;
}

void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y) {
    if (self->y == y) {
        return;
    }
    self->y = y;
    self->moved = true;
    // Deferred outside a group, as for x.
    if (self->absolute_transform != nullptr) {
        update_current_y(self);
    }
}

bool common_hal_displayio_tilegrid_get_flip_x(displayio_tilegrid_t *self) {
    return self->flip_x;
}

void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip) {
    if (self->flip_x == flip) {
        return;
    }
    self->flip_x = flip;
    // A flip rearranges pixels within the same screen area, so a full redraw is enough and nothing
    // has moved.
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_flip_y(displayio_tilegrid_t *self) {
    return self->flip_y;
}

void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip) {
    if (self->flip_y == flip) {
        return;
    }
    self->flip_y = flip;
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_transpose_xy(displayio_tilegrid_t *self) {
    return self->transpose_xy;
}

void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose) {
    if (self->transpose_xy == transpose) {
        return;
    }
    self->transpose_xy = transpose;
    // With equal sides the transposed grid covers the same area and only its contents change.
    // Otherwise, say 32 by 16 turning into 16 by 32, the area changes shape and is handled as a
    // move, so that the strip it leaves is redrawn.
    if (self->pixel_width == self->pixel_height) {
        self->full_change = true;
        return;
    }
    update_current_x(self);
    update_current_y(self);
    self->moved = true;
}

vx_obj_t common_hal_displayio_tilegrid_get_pixel_shader(displayio_tilegrid_t *self) {
    return self->pixel_shader;
}

void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, vx_obj_t pixel_shader) {
    self->pixel_shader = pixel_shader;
    self->full_change = true;
}

vx_obj_t common_hal_displayio_tilegrid_get_bitmap(displayio_tilegrid_t *self) {
    return self->bitmap;
}

// Tile size, tile count and tiles per row stay as set at construction, so the new bitmap is cut up
// in the same way as the old one.
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, vx_obj_t bitmap) {
    self->bitmap = bitmap;
    self->full_change = true;
}

uint16_t common_hal_displayio_tilegrid_get_width(displayio_tilegrid_t *self) {
    return self->width_in_tiles;
}

uint16_t common_hal_displayio_tilegrid_get_height(displayio_tilegrid_t *self) {
    return self->height_in_tiles;
}

uint16_t common_hal_displayio_tilegrid_get_tile_width(displayio_tilegrid_t *self) {
    return self->tile_width;
}

uint16_t common_hal_displayio_tilegrid_get_tile_height(displayio_tilegrid_t *self) {
    return self->tile_height;
}

// Takes a point in the same units as the grid's x and y. The far edges are excluded: at x 10 with
// four tiles 8 wide, 10 to 41 are inside. The products are 32-bit, so they do not wrap at 16 bits.
bool common_hal_displayio_tilegrid_contains(displayio_tilegrid_t *self, int16_t x, int16_t y) {
    int32_t x0 = self->x, y0 = self->y;
    return x >= x0 && x < x0 + (int32_t)self->width_in_tiles * self->tile_width && y >= y0 &&
           y < y0 + (int32_t)self->height_in_tiles * self->tile_height;
}

bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area) {
    // The empty mark set at construction, or by finish_refresh after a hidden grid was erased;
    // area is then left untouched.
    if (self->previous_area.x1 == self->previous_area.x2) {
        return false;
    }
    displayio_area_copy(&self->previous_area, area);
    return true;
}

// The source bitmap when it is an in-memory bitmap that can be read.
static displayio_bitmap_t *source_bitmap(displayio_tilegrid_t *self) {
    if (!vx_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        return nullptr;
    }
    displayio_bitmap_t *b = VX_OBJ_TO_PTR<displayio_bitmap_t>(self->bitmap);
    return b->data != nullptr ? b : nullptr;
}

// Puts this grid's stale areas in front of tail and returns the new head, or tail itself when
// nothing changed. The list nodes are fields of the grid, so they last only until its next change.
// Call it once per refresh and then finish_refresh, because dirty_area may be rewritten in display
// coordinates while partial_change stays set.
displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, displayio_area_t *tail) {
    if (self->hidden || self->hidden_by_parent) {
        self->rendered_hidden = true;
        // What was drawn has to be covered by whatever lies beneath; a grid not on screen has
        // nothing to erase.
        if (self->previous_area.x1 != self->previous_area.x2) {
            self->previous_area.next = tail;
            return &self->previous_area;
        }
        return tail;
    }
    bool drawn = self->previous_area.x1 != self->previous_area.x2;
    if (self->moved && drawn) {
        // dirty_area serves as scratch space here. Losing a pending partial change does no harm,
        // since the result covers the whole old and new areas.
        displayio_area_union(&self->previous_area, &self->current_area, &self->dirty_area);
        // One rectangle is used when the two places are close, two when the union would be mostly
        // gap. A 16 by 16 grid has a limit of 512: moved by 4 pixels the union is 320, moved by
        // 100 it is 1856 and the areas are listed separately.
        if (displayio_area_size(&self->dirty_area) > 2u * self->pixel_width * self->pixel_height) {
            self->previous_area.next = tail;
            self->current_area.next = &self->previous_area;
            return &self->current_area;
        }
        self->dirty_area.next = tail;
        return &self->dirty_area;
    }
    displayio_bitmap_t *bitmap = source_bitmap(self);
    if (bitmap != nullptr && bitmap->dirty_area.x1 != bitmap->dirty_area.x2 && !bitmap->read_only) {
        // A change to a bitmap shown once, as the grid's only cell, is
        // redrawn where it lies; a bitmap shown in several cells redraws
        // them all.
        if (self->tiles_in_bitmap == 1 && self->width_in_tiles == 1 && self->height_in_tiles == 1) {
            if (self->partial_change) {
                displayio_area_union(&self->dirty_area, &bitmap->dirty_area, &self->dirty_area);
            } else {
                displayio_area_copy(&bitmap->dirty_area, &self->dirty_area);
            }
            self->partial_change = true;
        } else {
            self->full_change = true;
        }
    }
    // A changed palette entry could be used by any pixel, so the whole grid is redrawn.
    if (vx_obj_is_type(self->pixel_shader, &displayio_palette_type) &&
        displayio_palette_needs_refresh(VX_OBJ_TO_PTR<displayio_palette_t>(self->pixel_shader))) {
        self->full_change = true;
    }
    if (vx_obj_is_type(self->pixel_shader, &tilepalettemapper_tilepalettemapper_type) &&
        tilepalettemapper_tilepalettemapper_needs_refresh(
            VX_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(self->pixel_shader))) {
        self->full_change = true;
    }
    // Tested before the partial case, since the full area includes any dirty part. A grid that
    // moved before it was ever drawn also ends up here.
    if (self->full_change || !drawn) {
        self->current_area.next = tail;
        return &self->current_area;
    }
    if (!self->partial_change) {
        return tail;
    }
    const displayio_buffer_transform_t *t =
        self->absolute_transform != nullptr ? self->absolute_transform : &displayio_null_transform;
    int32_t x1 = self->dirty_area.x1, x2 = self->dirty_area.x2;
    int32_t y1 = self->dirty_area.y1, y2 = self->dirty_area.y2;
    // Mirrors the rectangle within the grid, which also exchanges its ends: in a grid 32 wide, 8
    // to 16 becomes 16 to 24. This comes before transposition because the flips act on source
    // axes.
    if (self->flip_x) {
        int32_t a = self->pixel_width - x2, b = self->pixel_width - x1;
        x1 = a;
        x2 = b;
    }
    if (self->flip_y) {
        int32_t a = self->pixel_height - y2, b = self->pixel_height - y1;
        y1 = a;
        y2 = b;
    }
    // The grid position that applies to each display axis: a transposed transform feeds the
    // parent's y into display x.
    int32_t px = t->transpose_xy ? self->y : self->x;
    int32_t py = t->transpose_xy ? self->x : self->y;
    // Two transpositions cancel out, so source x and y trade places only when exactly one of grid
    // and transform is transposed.
    bool swap = t->transpose_xy != self->transpose_xy;
    // With transform origin 0, scale 2 and grid x 10, source columns 8 to 16 become display
    // columns 36 to 52.
    int64_t nx1 = t->x + (int64_t)(px + (swap ? y1 : x1)) * t->dx;
    int64_t nx2 = t->x + (int64_t)(px + (swap ? y2 : x2)) * t->dx;
    int64_t ny1 = t->y + (int64_t)(py + (swap ? x1 : y1)) * t->dy;
    int64_t ny2 = t->y + (int64_t)(py + (swap ? x2 : y2)) * t->dy;
    // A negative scale reverses the ends, so they are put in order before clamping.
    self->dirty_area.x1 = displayio_area_clamp(nx1 < nx2 ? nx1 : nx2);
    self->dirty_area.x2 = displayio_area_clamp(nx1 < nx2 ? nx2 : nx1);
    self->dirty_area.y1 = displayio_area_clamp(ny1 < ny2 ? ny1 : ny2);
    self->dirty_area.y2 = displayio_area_clamp(ny1 < ny2 ? ny2 : ny1);
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

// Closes a refresh: records where the grid now stands and clears the change flags, so it must come
// after the areas from get_refresh_areas have been drawn.
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self) {
    bool drawn = self->previous_area.x1 != self->previous_area.x2;
    if (drawn && (self->hidden || self->hidden_by_parent)) {
        // The grid has been erased, so its last area collapses to zero width and is not erased
        // again.
        self->previous_area.x2 = self->previous_area.x1;
    } else if (self->moved || !drawn) {
        displayio_area_copy(&self->current_area, &self->previous_area);
    }
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    // The shader and the bitmap track changes of their own, which are closed here together with
    // the grid's.
    if (vx_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh(VX_OBJ_TO_PTR<displayio_palette_t>(self->pixel_shader));
    } else if (vx_obj_is_type(self->pixel_shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_finish_refresh(VX_OBJ_TO_PTR<displayio_colorconverter_t>(self->pixel_shader));
    } else if (vx_obj_is_type(self->pixel_shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_finish_refresh(
            VX_OBJ_TO_PTR<tilepalettemapper_tilepalettemapper_t>(self->pixel_shader));
    }
    displayio_bitmap_t *bitmap = source_bitmap(self);
    if (bitmap != nullptr) {
        displayio_bitmap_finish_refresh(bitmap);
    }
}

// Draws the part of the grid that lies in area. True means the whole area is now covered by opaque
// pixels; false can also follow a partial or see-through drawing, so it does not mean that the
// buffer is untouched.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
                                  const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    if (self->hidden || self->hidden_by_parent) {
        return false;
    }
    const uint8_t *tiles = tile_storage(self);
    if (tiles == nullptr) {
        return false;
    }
    displayio_area_t overlap;
    if (!displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    displayio_compose_job_t job;
    if (!displayio_compose_setup(self, area, &overlap, &job)) {
        return false;
    }
    bool opaque = displayio_compose_run(self, tiles, colorspace, &job, mask, buffer);
    // Opaque pixels alone are not enough: if the overlap is smaller than the area, the rest still
    // needs layers beneath.
    return opaque && displayio_area_equal(&overlap, area);
}
