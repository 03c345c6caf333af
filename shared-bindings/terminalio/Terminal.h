// terminalio.Terminal: the type and its operations.
#pragma once

#include "shared-module/terminalio/Terminal.h"

extern const vx_obj_type_t terminalio_terminal_type;

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t *self, displayio_tilegrid_t *scroll_area,
                                              vx_obj_t font, displayio_tilegrid_t *status_bar);
// Draws the text (UTF-8, with control characters and escape sequences);
// always takes all of it.
size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t *self, const uint8_t *data, size_t len);
bool common_hal_terminalio_terminal_ready_to_tx(terminalio_terminal_obj_t *self);
uint16_t common_hal_terminalio_terminal_get_cursor_x(terminalio_terminal_obj_t *self);
uint16_t common_hal_terminalio_terminal_get_cursor_y(terminalio_terminal_obj_t *self);
