// The character terminal: text drawn as glyph tiles of a scroll-area tile
// grid (a ring of rows scrolled by moving the grid's origin), escape
// sequences for the cursor and clearing, and status text carried in
// operating-system-command sequences into a one-row status-bar grid.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/TileGrid.h"

// The longest escape sequence kept across writes (ESC included).
#define TERMINALIO_ESCAPE_MAX 16

struct terminalio_terminal_obj_t {
    vx_obj_base_t base;
    vx_obj_t font;  // fontio.BuiltinFont or lvfontio.OnDiskFont
    uint16_t cursor_x;
    uint16_t cursor_y;  // a storage row of the scroll area, not a screen row
    displayio_tilegrid_t *scroll_area;  // null: stopped, output is ignored
    displayio_tilegrid_t *status_bar;   // may be null
    uint16_t status_x;
    uint16_t status_y;  // 1 once the status text has filled the bar
    uint16_t first_row;
    uint16_t vt_scroll_top;
    uint16_t vt_scroll_end;
    uint16_t osc_command;
    bool in_osc_command;
    // What a write left unfinished for the next one: an escape sequence
    // begun (its bytes so far), an ESC inside an operating-system command,
    // and a UTF-8 character cut between its bytes.
    bool osc_escape;
    uint16_t start_y;  // the cursor row when the write began or the cursor was last placed
    uint8_t escape_len;
    uint8_t utf8_more;
    uint32_t utf8_code;
    char escape[TERMINALIO_ESCAPE_MAX];
};

void terminalio_terminal_clear_status_bar(terminalio_terminal_obj_t *self);
