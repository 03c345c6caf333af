// The character terminal: glyph tiles, the cursor, scrolling by the scroll
// area's origin, escape sequences and the status bar.
//
// Escape sequences and UTF-8 characters may be cut anywhere between writes:
// their bytes so far are kept in the terminal and the next write goes on
// from there, so text comes out the same however it was split. A sequence
// is never longer than TERMINALIO_ESCAPE_MAX bytes.
#include "shared-bindings/terminalio/Terminal.h"

#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/fontio/BuiltinFont.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"

static lvfontio_ondiskfont_t *disk_font(terminalio_terminal_obj_t *self) {
    if (vx_obj_is_type(self->font, &lvfontio_ondiskfont_type)) {
        return VX_OBJ_TO_PTR<lvfontio_ondiskfont_t>(self->font);
    }
    return nullptr;
}

// The tile of a character's glyph, -1 for none; full-width glyphs take this
// tile and the next.
static int32_t glyph_tile(terminalio_terminal_obj_t *self, uint32_t c, bool *full) {
    *full = false;
    lvfontio_ondiskfont_t *f = disk_font(self);
    if (f != nullptr) {
        return common_hal_lvfontio_ondiskfont_cache_glyph(f, c, full);
    }
    uint8_t index = fontio_builtinfont_get_glyph_index(VX_OBJ_TO_PTR<fontio_builtinfont_t>(self->font), c);
    return index == 255 ? -1 : index;
}

// Stores a tile in a cell, letting go of the glyph the cell held (on-disk
// fonts count the cells that show each cached glyph).
static void put_tile(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, uint16_t x, uint16_t y,
                     uint16_t tile, bool release) {
    lvfontio_ondiskfont_t *f = disk_font(self);
    if (f != nullptr && release) {
        common_hal_lvfontio_ondiskfont_release_glyph(f, common_hal_displayio_tilegrid_get_tile(grid, x, y));
    }
    if (tile < grid->tiles_in_bitmap) {
        common_hal_displayio_tilegrid_set_tile(grid, x, y, tile);
    }
}

// Draws a character at the scroll area's or the status bar's cursor and
// advances it. Characters without a glyph draw nothing and leave the cursor.
// The scroll area wraps to the next row and from the last row to row 0; the
// status bar ends once full (status_y becomes 1).
static void set_tile(terminalio_terminal_obj_t *self, bool status_bar, uint32_t c, bool release_glyphs) {
    displayio_tilegrid_t *grid = status_bar ? self->status_bar : self->scroll_area;
    uint16_t *x = status_bar ? &self->status_x : &self->cursor_x;
    uint16_t *y = status_bar ? &self->status_y : &self->cursor_y;
    if (grid == nullptr || *y >= grid->height_in_tiles) {
        return;
    }
    bool full;
    int32_t tile = glyph_tile(self, c, &full);
    if (tile < 0) {
        return;
    }
    uint16_t columns = grid->width_in_tiles;
    auto advance = [&]() {
        if (++*x >= columns) {
            *x = 0;
            if (status_bar) {
                *y = 1;
            } else if (++*y >= grid->height_in_tiles) {
                *y = 0;
            }
        }
    };
    if (full && *x == columns - 1) {
        bool space_full;
        int32_t space = glyph_tile(self, ' ', &space_full);
        if (space >= 0) {
            put_tile(self, grid, *x, *y, (uint16_t)space, release_glyphs);
        }
        advance();
        if (status_bar && *y != 0) {
            // No room for the glyph: give back the reference just taken.
            if (disk_font(self) != nullptr) {
                common_hal_lvfontio_ondiskfont_release_glyph(disk_font(self), (uint32_t)tile);
            }
            return;
        }
    }
    put_tile(self, grid, *x, *y, (uint16_t)tile, release_glyphs);
    advance();
    if (full && (!status_bar || *y == 0)) {
        put_tile(self, grid, *x, *y, (uint16_t)(tile + 1), release_glyphs);
        advance();
    }
}

// Spaces in cells [x1, x2) of a row; the cursor stays. The glyphs the cells
// held are let go unless they never held one (a new grid's tiles).
static void clear_cells(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, uint16_t row, uint16_t x1,
                        uint16_t x2, bool release = true) {
    lvfontio_ondiskfont_t *f = release ? disk_font(self) : nullptr;
    for (uint16_t x = x1; x < x2; x++) {
        bool full;
        int32_t space = glyph_tile(self, ' ', &full);
        if (f != nullptr) {
            common_hal_lvfontio_ondiskfont_release_glyph(f, common_hal_displayio_tilegrid_get_tile(grid, x, row));
        }
        if (space >= 0 && space < grid->tiles_in_bitmap) {
            common_hal_displayio_tilegrid_set_tile(grid, x, row, (uint16_t)space);
        }
    }
}

// Every cell of a grid a space.
static void set_all_tiles(terminalio_terminal_obj_t *self, displayio_tilegrid_t *grid, bool release = true) {
    if (grid == nullptr) {
        return;
    }
    if (disk_font(self) == nullptr) {
        common_hal_displayio_tilegrid_set_all_tiles(grid, fontio_builtinfont_get_glyph_index(
            VX_OBJ_TO_PTR<fontio_builtinfont_t>(self->font), ' ') % grid->tiles_in_bitmap);
        return;
    }
    for (uint16_t y = 0; y < grid->height_in_tiles; y++) {
        clear_cells(self, grid, y, 0, grid->width_in_tiles, release);
    }
}

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t *self, displayio_tilegrid_t *scroll_area,
                                              vx_obj_t font, displayio_tilegrid_t *status_bar) {
    self->font = font;
    self->scroll_area = scroll_area;
    self->status_bar = status_bar;
    self->cursor_x = 0;
    self->cursor_y = 0;
    self->status_x = 0;
    self->status_y = 0;
    self->first_row = 0;
    self->vt_scroll_top = 0;
    self->vt_scroll_end = (uint16_t)(scroll_area->height_in_tiles - 1);
    self->osc_command = 0;
    self->in_osc_command = false;
    self->osc_escape = false;
    self->start_y = 0;
    self->escape_len = 0;
    self->utf8_more = 0;
    self->utf8_code = 0;
    set_all_tiles(self, scroll_area, false);
    set_all_tiles(self, status_bar, false);
    // Storage row 0 becomes the bottom screen row: output starts there.
    common_hal_displayio_tilegrid_set_top_left(scroll_area, 0, 1);
}

void terminalio_terminal_clear_status_bar(terminalio_terminal_obj_t *self) {
    if (self->status_bar != nullptr) {
        set_all_tiles(self, self->status_bar);
    }
    self->status_x = 0;
    self->status_y = 0;
}

// ---- Escape sequences -----------------------------------------------------

enum escape_result_t { ESCAPE_MORE, ESCAPE_DONE, ESCAPE_NOT };

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal number at *i (at most `max_at`, exclusive, for the digits'
// end); false when the buffer ends first and more bytes could follow.
static bool read_number(const char *s, uint8_t n, uint8_t *i, uint8_t max_at, uint32_t *value) {
    *value = 0;
    while (*i < max_at && *i < n && is_digit(s[*i])) {
        *value = *value * 10 + (uint32_t)(s[*i] - '0');
        (*i)++;
    }
    return *i < n || *i >= max_at;
}

// Carries out a complete cursor sequence ESC [ P1 ; P2 c.
static void csi(terminalio_terminal_obj_t *self, uint32_t p1, uint32_t p2, char c) {
    displayio_tilegrid_t *grid = self->scroll_area;
    uint16_t columns = grid->width_in_tiles, rows = grid->height_in_tiles;
    switch (c) {
        case 'D':
            self->cursor_x = p1 >= self->cursor_x ? 0 : (uint16_t)(self->cursor_x - p1);
            break;
        case 'H': {
            uint32_t row = p1 > 0 ? p1 - 1 : 0;
            uint32_t column = p2 > 0 ? p2 - 1 : 0;
            row = row < rows ? row : rows - 1u;
            column = column < columns ? column : columns - 1u;
            self->cursor_x = (uint16_t)column;
            self->cursor_y = (uint16_t)((row + grid->top_left_y) % rows);
            // A placed cursor is where it was put: no scrolling.
            self->start_y = self->cursor_y;
            break;
        }
        case 'J':
            if (p1 == 2) {
                common_hal_displayio_tilegrid_set_top_left(grid, 0, 0);
                self->cursor_x = 0;
                self->cursor_y = 0;
                self->start_y = 0;
                set_all_tiles(self, grid);
            }
            break;
        case 'K':
            clear_cells(self, grid, self->cursor_y, self->cursor_x, columns);
            break;
        default:
            break;
    }
}

// Looks at the escape sequence gathered so far (ESC first) and carries it
// out once it is complete.
static escape_result_t escape_step(terminalio_terminal_obj_t *self) {
    const char *s = self->escape;
    uint8_t n = self->escape_len;
    if (n < 2) {
        return ESCAPE_MORE;
    }
    char p = s[1];
    if (p == '[') {
        if (n >= 3 && s[2] == '?') {
            // A private mode: up to its final byte, drawn as nothing.
            char last = s[n - 1];
            if (n > 3 && last >= 0x40 && last <= 0x7E) {
                return ESCAPE_DONE;
            }
            return n >= TERMINALIO_ESCAPE_MAX ? ESCAPE_DONE : ESCAPE_MORE;
        }
        uint8_t i = 2;
        uint32_t p1, p2 = 0, ignored;
        if (!read_number(s, n, &i, 7, &p1)) {
            return ESCAPE_MORE;
        }
        if (i == 7) {
            return ESCAPE_DONE;  // five digits: no final character
        }
        char c = s[i++];
        for (int k = 0; k < 2 && c == ';'; k++) {
            if (!read_number(s, n, &i, 12, k == 0 ? &p2 : &ignored)) {
                return ESCAPE_MORE;
            }
            if (i >= n) {
                return ESCAPE_MORE;
            }
            c = s[i++];
        }
        csi(self, p1, p2, c);
        return ESCAPE_DONE;
    }
    if (p == ']') {
        uint8_t i = 2;
        uint32_t p1;
        if (!read_number(s, n, &i, 7, &p1)) {
            return ESCAPE_MORE;
        }
        if (i < n && s[i] == ';') {
            self->osc_command = (uint16_t)p1;
            self->in_osc_command = true;
            return ESCAPE_DONE;
        }
        return i < n ? ESCAPE_NOT : ESCAPE_MORE;
    }
    return ESCAPE_NOT;
}

static void feed(terminalio_terminal_obj_t *self, uint32_t c);

// A character inside an operating-system command; ESC \ ends it.
static void osc_char(terminalio_terminal_obj_t *self, uint32_t c) {
    if (self->osc_escape) {
        self->osc_escape = false;
        if (c == '\\') {
            self->in_osc_command = false;
            self->status_x = 0;
            self->status_y = 0;
            return;
        }
    }
    if (c == 27) {
        self->osc_escape = true;
        return;
    }
    if (self->osc_command != 0 || self->status_bar == nullptr || self->status_y != 0) {
        return;
    }
    if (self->status_x == 0) {
        set_all_tiles(self, self->status_bar);
    }
    set_tile(self, true, c, true);
}

// One character of the text area.
static void text_char(terminalio_terminal_obj_t *self, uint32_t c) {
    switch (c) {
        case 8:
            if (self->cursor_x > 0) {
                self->cursor_x--;
            }
            return;
        case 9:
            for (int i = 0; i < 4; i++) {
                set_tile(self, false, ' ', true);
            }
            return;
        case 10:
            self->cursor_y++;
            return;
        case 13:
            self->cursor_x = 0;
            return;
        case 27:
            self->escape[0] = 27;
            self->escape_len = 1;
            return;
        default:
            if (c >= 32) {
                set_tile(self, false, c, true);
            }
            return;
    }
}

// A decoded character: into the pending escape sequence, the operating-
// system command or the text.
static void put_char(terminalio_terminal_obj_t *self, uint32_t c) {
    if (self->escape_len > 0) {
        self->escape[self->escape_len++] = c < 128 ? (char)c : (char)0x7F;
        escape_result_t r = escape_step(self);
        if (r == ESCAPE_MORE && self->escape_len < TERMINALIO_ESCAPE_MAX) {
            return;
        }
        if (r == ESCAPE_NOT) {
            // Only the ESC was a sequence: what followed it is text again.
            char rest[TERMINALIO_ESCAPE_MAX];
            uint8_t n = (uint8_t)(self->escape_len - 1);
            for (uint8_t i = 0; i < n; i++) {
                rest[i] = self->escape[i + 1];
            }
            self->escape_len = 0;
            for (uint8_t i = 0; i < n; i++) {
                feed(self, (uint8_t)rest[i]);
            }
            return;
        }
        self->escape_len = 0;
        return;
    }
    if (self->in_osc_command) {
        osc_char(self, c);
    } else {
        text_char(self, c);
    }
}

// After each character: wrapping, and scrolling when the cursor has moved
// onto the row shown at the top of the screen.
static void after_char(terminalio_terminal_obj_t *self) {
    displayio_tilegrid_t *grid = self->scroll_area;
    uint16_t columns = grid->width_in_tiles, rows = grid->height_in_tiles;
    if (self->cursor_x >= columns) {
        self->cursor_y++;
        self->cursor_x %= columns;
    }
    if (self->cursor_y >= rows) {
        self->cursor_y %= rows;
    }
    if (self->cursor_y == self->start_y) {
        return;
    }
    if ((self->cursor_y + rows - 1u) % rows == (self->vt_scroll_end + (uint32_t)grid->top_left_y) % rows) {
        if (self->vt_scroll_top == 0 && self->vt_scroll_end == rows - 1) {
            common_hal_displayio_tilegrid_set_top_left(grid, 0, (uint16_t)((self->cursor_y + 1u) % rows));
        }
        // The new row starts empty; the cursor keeps its column (a line
        // feed alone keeps it on the bottom row as anywhere else).
        clear_cells(self, grid, self->cursor_y, 0, columns);
    }
    self->start_y = self->cursor_y;
}

// A character, then the wrapping and scrolling after it (unless it left an
// escape sequence unfinished).
static void feed(terminalio_terminal_obj_t *self, uint32_t c) {
    put_char(self, c);
    if (self->escape_len == 0) {
        after_char(self);
    }
}

size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t *self, const uint8_t *data, size_t len) {
    if (self->scroll_area == nullptr) {
        return len;
    }
    self->start_y = self->cursor_y;
    for (size_t i = 0; i < len; i++) {
        uint8_t b = data[i];
        uint32_t c;
        if (b < 0x80) {
            self->utf8_more = 0;
            c = b;
        } else if (b < 0xC0) {
            if (self->utf8_more == 0) {
                continue;  // a stray continuation byte
            }
            self->utf8_code = (self->utf8_code << 6) | (b & 0x3F);
            if (--self->utf8_more > 0) {
                continue;
            }
            c = self->utf8_code;
        } else {
            self->utf8_more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            self->utf8_code = b & (0x3Fu >> self->utf8_more);
            continue;
        }
        feed(self, c);
    }
    return len;
}

bool common_hal_terminalio_terminal_ready_to_tx(terminalio_terminal_obj_t *self) {
    return self->scroll_area != nullptr;
}

uint16_t common_hal_terminalio_terminal_get_cursor_x(terminalio_terminal_obj_t *self) {
    return self->cursor_x;
}

uint16_t common_hal_terminalio_terminal_get_cursor_y(terminalio_terminal_obj_t *self) {
    return self->cursor_y;
}
