// The supervisor's display terminal, as the display layer sees it: started
// for a display of a given size, stopped on release, and its group shown
// when nothing else is.
#pragma once

#include <cstdint>

struct displayio_group_t;

void supervisor_start_terminal(uint16_t width_px, uint16_t height_px);
void supervisor_stop_terminal();
bool supervisor_terminal_started();
// The terminal's group (displayio.VELORIN_TERMINAL); null while the board
// has no terminal.
displayio_group_t *supervisor_terminal_group();
