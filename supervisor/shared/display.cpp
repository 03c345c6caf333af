// The supervisor's display terminal: the console drawn on the display at
// its size, with the status line and a logo at the top, built from records
// outside the Python heap so that it survives every program.
//
// Its group (displayio.VELORIN_TERMINAL) holds, bottom to top, the scroll
// area, the logo and the status bar. The tile storage of both text grids is
// one block from the port heap; while it exists the terminal is started.
#include "supervisor/shared/display.h"

#include <cstring>

#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/fontio/BuiltinFont.h"
#include "shared-module/fontio/builtin_font_data.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"
#include "shared-bindings/terminalio/Terminal.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/terminal_settings.h"

#define DEFAULT_FONT_PATH "/fonts/terminal.lvfontbin"
#define LOGO_SIZE 12

namespace {

// ---- The logo: 12 x 12, four bits per pixel, value 0 transparent ----------

constexpr const char *LOGO_ROWS[LOGO_SIZE] = {
    "............",
    ".11......11.",
    ".1221..1221.",
    "..12211221..",
    "..12233221..",
    "...123321...",
    "...123321...",
    "....1331....",
    "....1441....",
    ".....55.....",
    "....5665....",
    ".....55.....",
};

struct logo_bits_t {
    uint32_t words[LOGO_SIZE * 2];
};

// Packs the rows as the bitmap stores four-bit values: two a byte, the
// first in the high half, rows of two words.
constexpr logo_bits_t pack_logo() {
    logo_bits_t b{};
    for (int y = 0; y < LOGO_SIZE; y++) {
        uint8_t bytes[8] = {};
        for (int x = 0; x < LOGO_SIZE; x++) {
            char c = LOGO_ROWS[y][x];
            uint32_t v = c >= '0' && c <= '9' ? (uint32_t)(c - '0') : 0;
            bytes[x / 2] = (uint8_t)(bytes[x / 2] | (x % 2 == 0 ? v << 4 : v));
        }
        for (int w = 0; w < 2; w++) {
            b.words[y * 2 + w] = (uint32_t)bytes[4 * w] | (uint32_t)bytes[4 * w + 1] << 8 |
                                 (uint32_t)bytes[4 * w + 2] << 16 | (uint32_t)bytes[4 * w + 3] << 24;
        }
    }
    return b;
}

logo_bits_t logo_bits = pack_logo();

displayio_bitmap_t logo_bitmap = {
    {&displayio_bitmap_type}, LOGO_SIZE, LOGO_SIZE, logo_bits.words, 2, 4, 1, 1, {0, 0, 0, 0, nullptr}, 15,
    true, false,
};

_displayio_color_t logo_colors[7] = {
    {0x000000, nullptr, 0, 0, false, true},   // transparent
    {0x1B2A6B, nullptr, 0, 0, false, false},  // navy
    {0x2F6FD8, nullptr, 0, 0, false, false},  // blue
    {0x6FD8F0, nullptr, 0, 0, false, false},  // cyan
    {0xFFFFFF, nullptr, 0, 0, false, false},
    {0xF08A24, nullptr, 0, 0, false, false},  // orange
    {0xFFD43B, nullptr, 0, 0, false, false},  // yellow
};
displayio_palette_t logo_palette = {{&displayio_palette_type}, logo_colors, 7, false, false};

// ---- The text grids and their palette ------------------------------------

_displayio_color_t text_colors_1bit[2] = {
    {0x000000, nullptr, 0, 0, false, false},
    {0xFFFFFF, nullptr, 0, 0, false, false},
};
displayio_palette_t supervisor_terminal_color = {{&displayio_palette_type}, text_colors_1bit, 2, false, false};

displayio_tilegrid_t scroll_area_grid;
displayio_tilegrid_t status_bar_grid;
displayio_tilegrid_t logo_grid;

vx_obj_t group_items[3];
// Empty until the records are first set up.
vx_obj_list_t group_members = {{&vx_type_list}, 3, 0, group_items};

terminalio_terminal_obj_t supervisor_terminal;
uint8_t *tile_storage;                   // null: stopped
lvfontio_ondiskfont_t *file_font;        // the font from the drive, if one is in use
_displayio_color_t *file_font_colors;    // grey levels of a font of more than one bit

bool records_ready;

void init_records() {
    if (records_ready) {
        return;
    }
    records_ready = true;
    vx_obj_t font_bitmap = VX_OBJ_FROM_PTR(supervisor_terminal_font.bitmap);
    uint16_t tiles = FONTIO_BUILTIN_GLYPHS;
    scroll_area_grid.base.type = &displayio_tilegrid_type;
    common_hal_displayio_tilegrid_construct(&scroll_area_grid, font_bitmap, tiles, tiles,
                                            VX_OBJ_FROM_PTR(&supervisor_terminal_color), 1, 1, 6, 12, 0, 0, 0);
    status_bar_grid.base.type = &displayio_tilegrid_type;
    common_hal_displayio_tilegrid_construct(&status_bar_grid, font_bitmap, tiles, tiles,
                                            VX_OBJ_FROM_PTR(&supervisor_terminal_color), 1, 1, 6, 12, 0, 0, 0);
    logo_grid.base.type = &displayio_tilegrid_type;
    common_hal_displayio_tilegrid_construct(&logo_grid, VX_OBJ_FROM_PTR(&logo_bitmap), 1, 1,
                                            VX_OBJ_FROM_PTR(&logo_palette), 1, 1, LOGO_SIZE, LOGO_SIZE, 0, 0, 0);
    // No storage until the terminal starts: the text grids draw nothing.
    scroll_area_grid.tiles = nullptr;
    scroll_area_grid.inline_tiles = false;
    status_bar_grid.tiles = nullptr;
    status_bar_grid.inline_tiles = false;
    group_members.len = 3;
    group_items[0] = VX_OBJ_FROM_PTR(&scroll_area_grid);
    group_items[1] = VX_OBJ_FROM_PTR(&logo_grid);
    group_items[2] = VX_OBJ_FROM_PTR(&status_bar_grid);
    displayio_group_construct(&supervisor_terminal_root_group, &group_members, 1, 0, 0);
    displayio_tilegrid_update_transform(&scroll_area_grid, &supervisor_terminal_root_group.absolute_transform);
    displayio_tilegrid_update_transform(&logo_grid, &supervisor_terminal_root_group.absolute_transform);
    displayio_tilegrid_update_transform(&status_bar_grid, &supervisor_terminal_root_group.absolute_transform);
    // Placed in no display yet.
    supervisor_terminal_root_group.in_group = false;
    supervisor_terminal_root_group.readonly = true;
    supervisor_terminal.base.type = &terminalio_terminal_type;
    supervisor_terminal.font = VX_OBJ_FROM_PTR(&supervisor_terminal_font);
}

// Closes and frees the font from the drive; the grids show the built-in
// font's bitmap again (they must never point at a freed bitmap).
void drop_file_font() {
    vx_obj_t builtin = VX_OBJ_FROM_PTR(supervisor_terminal_font.bitmap);
    scroll_area_grid.bitmap = builtin;
    status_bar_grid.bitmap = builtin;
    supervisor_terminal.font = VX_OBJ_FROM_PTR(&supervisor_terminal_font);
    supervisor_terminal_color.colors = text_colors_1bit;
    supervisor_terminal_color.color_count = 2;
    supervisor_terminal_color.needs_refresh = true;
    if (file_font != nullptr) {
        common_hal_lvfontio_ondiskfont_deinit(file_font);
        port_free(file_font);
        file_font = nullptr;
    }
    port_free(file_font_colors);
    file_font_colors = nullptr;
}

// Opens a font file for the terminal; null when it cannot be used.
lvfontio_ondiskfont_t *open_font(const char *path, uint16_t slots) {
    lvfontio_ondiskfont_t *f = static_cast<lvfontio_ondiskfont_t *>(port_malloc(sizeof(lvfontio_ondiskfont_t), false));
    if (f == nullptr) {
        return nullptr;
    }
    memset(f, 0, sizeof *f);
    f->base.type = &lvfontio_ondiskfont_type;
    common_hal_lvfontio_ondiskfont_construct(f, path, slots, false);
    if (common_hal_lvfontio_ondiskfont_deinited(f)) {
        port_free(f);
        return nullptr;
    }
    return f;
}

// The glyph size of the font file the terminal would use (0 x 0: none),
// and its path.
const char *probe_font(uint16_t *width, uint16_t *height) {
    *width = 0;
    *height = 0;
    if (!filesystem_present()) {
        return nullptr;
    }
    const char *setting = supervisor_terminal_settings()->font;
    const char *paths[2] = {setting[0] != 0 ? setting : DEFAULT_FONT_PATH, DEFAULT_FONT_PATH};
    for (int i = 0; i < 2; i++) {
        lvfontio_ondiskfont_t *f = open_font(paths[i], 1);
        if (f != nullptr) {
            common_hal_lvfontio_ondiskfont_get_dimensions(f, width, height);
            common_hal_lvfontio_ondiskfont_deinit(f);
            port_free(f);
            return paths[i];
        }
    }
    return nullptr;
}

// Grey levels for the values of a font's pixels (black to white).
bool use_grey_levels(uint32_t bits) {
    uint32_t n = 1u << bits;
    file_font_colors = static_cast<_displayio_color_t *>(port_malloc(n * sizeof(_displayio_color_t), false));
    if (file_font_colors == nullptr) {
        return false;
    }
    memset(file_font_colors, 0, n * sizeof(_displayio_color_t));
    for (uint32_t i = 0; i < n; i++) {
        uint32_t l = i * 255 / (n - 1);
        file_font_colors[i].rgb888 = l << 16 | l << 8 | l;
    }
    supervisor_terminal_color.colors = file_font_colors;
    supervisor_terminal_color.color_count = n;
    supervisor_terminal_color.needs_refresh = true;
    return true;
}

// Gives a text grid its place, size and storage over the font's bitmap.
void lay_out_grid(displayio_tilegrid_t *grid, vx_obj_t bitmap, uint16_t tiles_in_bitmap, uint16_t glyph_w,
                  uint16_t glyph_h, uint16_t columns, uint16_t rows, int16_t x, int16_t y, uint8_t *tiles) {
    grid->bitmap = bitmap;
    grid->tiles_in_bitmap = tiles_in_bitmap;
    grid->bitmap_width_in_tiles = tiles_in_bitmap;
    grid->tile_width = glyph_w;
    grid->tile_height = glyph_h;
    grid->width_in_tiles = columns;
    grid->height_in_tiles = rows;
    grid->pixel_width = (uint16_t)(columns * glyph_w);
    grid->pixel_height = (uint16_t)(rows * glyph_h);
    grid->inline_tiles = false;
    grid->tiles = tiles;
    grid->top_left_x = 0;
    grid->top_left_y = 0;
    grid->x = x;
    grid->y = y;
    grid->full_change = true;
    displayio_tilegrid_update_transform(grid, grid->absolute_transform);
}

}  // namespace

// A read-only group with its (empty) member list from the start, so that
// displayio.VELORIN_TERMINAL is a valid group before any display exists.
displayio_group_t supervisor_terminal_root_group = {
    {&displayio_group_type}, &group_members, {0, 0, 1, 1, 1, 0, 0, false, false, false}, 1, 1, 1,
    {0, 0, 0, 0, nullptr}, 0, 0, 1, false, false, false, false, true,
};

// Lays the terminal out for the display; with a font file from the drive
// unless `builtin`.
static void start_terminal(uint16_t width_px, uint16_t height_px, bool builtin) {
    drop_file_font();
    uint16_t glyph_w = 0, glyph_h = 0;
    const char *font_path = builtin ? nullptr : probe_font(&glyph_w, &glyph_h);
    if (glyph_w == 0 || glyph_h == 0) {
        glyph_w = supervisor_terminal_font.width;
        glyph_h = supervisor_terminal_font.height;
        font_path = nullptr;
    }
    int32_t scale = width_px / glyph_w <= 120 ? 1 : 2;
    int32_t scale_setting = supervisor_terminal_settings()->scale;
    if (scale_setting >= 1 && scale_setting <= 255) {
        scale = scale_setting;
    }
    int32_t sw = width_px / scale, sh = height_px / scale;
    // The status text right of the logo; none when the display is narrower
    // than the logo.
    int32_t status_columns = (sw - LOGO_SIZE - 1) / glyph_w;
    status_columns = status_columns < 0 ? 0 : status_columns;
    int32_t columns = width_px / (scale * glyph_w);
    columns = columns < 1 ? 1 : columns;
    int32_t total_rows = height_px / (scale * glyph_h);
    total_rows = total_rows < 2 ? 2 : total_rows;
    status_columns = status_columns > columns ? columns : status_columns;
    uint32_t total_tiles = (uint32_t)columns * (uint32_t)total_rows;
    if (total_tiles > 65535) {
        return;
    }

    vx_obj_t bitmap = VX_OBJ_FROM_PTR(supervisor_terminal_font.bitmap);
    uint32_t tiles_in_bitmap = FONTIO_BUILTIN_GLYPHS;
    vx_obj_t font = VX_OBJ_FROM_PTR(&supervisor_terminal_font);
    if (font_path != nullptr) {
        file_font = open_font(font_path, (uint16_t)total_tiles);
        if (file_font != nullptr && file_font->header.bits_per_pixel > 1 &&
            !use_grey_levels(file_font->header.bits_per_pixel)) {
            drop_file_font();
        }
        if (file_font != nullptr) {
            bitmap = VX_OBJ_FROM_PTR(file_font->bitmap);
            tiles_in_bitmap = file_font->bitmap->width / glyph_w;
            font = VX_OBJ_FROM_PTR(file_font);
        } else {
            start_terminal(width_px, height_px, true);
            return;
        }
    }

    // Tile entries as wide as the grids read them.
    size_t entry = tiles_in_bitmap >= 256 ? 2 : 1;
    tile_storage = static_cast<uint8_t *>(port_malloc(total_tiles * entry, false));
    if (tile_storage == nullptr) {
        drop_file_font();
        return;
    }
    memset(tile_storage, 0, total_tiles * entry);
    bool readonly = supervisor_terminal_root_group.readonly;
    supervisor_terminal_root_group.readonly = false;
    common_hal_displayio_group_set_scale(&supervisor_terminal_root_group, (uint32_t)scale);
    supervisor_terminal_root_group.readonly = readonly;
    int32_t scroll_rows = total_rows - 1;
    displayio_tilegrid_t *status = status_columns > 0 ? &status_bar_grid : nullptr;
    lay_out_grid(&status_bar_grid, bitmap, (uint16_t)tiles_in_bitmap, glyph_w, glyph_h,
                 (uint16_t)(status_columns > 0 ? status_columns : 1), 1,
                 (int16_t)(sw - status_columns * glyph_w), (int16_t)(LOGO_SIZE - glyph_h), tile_storage);
    common_hal_displayio_tilegrid_set_hidden(&status_bar_grid, status == nullptr);
    lay_out_grid(&scroll_area_grid, bitmap, (uint16_t)tiles_in_bitmap, glyph_w, glyph_h, (uint16_t)columns,
                 (uint16_t)scroll_rows, (int16_t)(sw - columns * glyph_w), (int16_t)(sh - scroll_rows * glyph_h),
                 tile_storage + (size_t)columns * entry);
    common_hal_terminalio_terminal_construct(&supervisor_terminal, &scroll_area_grid, font, status);
}

void supervisor_start_terminal(uint16_t width_px, uint16_t height_px) {
    init_records();
    if (tile_storage == nullptr) {
        start_terminal(width_px, height_px, false);
    }
}

void supervisor_stop_terminal() {
    if (tile_storage == nullptr) {
        return;
    }
    supervisor_terminal.scroll_area = nullptr;
    supervisor_terminal.status_bar = nullptr;
    scroll_area_grid.tiles = nullptr;
    status_bar_grid.tiles = nullptr;
    scroll_area_grid.full_change = true;
    status_bar_grid.full_change = true;
    port_free(tile_storage);
    tile_storage = nullptr;
    drop_file_font();
}

bool supervisor_terminal_started() {
    return tile_storage != nullptr;
}

displayio_group_t *supervisor_terminal_group() {
    init_records();
    return &supervisor_terminal_root_group;
}

size_t supervisor_terminal_write(const char *text, size_t length) {
    if (tile_storage == nullptr) {
        return length;
    }
    return common_hal_terminalio_terminal_write(&supervisor_terminal, reinterpret_cast<const uint8_t *>(text), length);
}

void supervisor_terminal_clear_status() {
    if (tile_storage != nullptr) {
        terminalio_terminal_clear_status_bar(&supervisor_terminal);
    }
}
