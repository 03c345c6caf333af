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
// That group's record (displayio.VELORIN_TERMINAL).
extern displayio_group_t supervisor_terminal_root_group;

// The console's output to the terminal (all of it is taken), and the status
// line cleared when the status bar moves away from the display.
#include <cstddef>
size_t supervisor_terminal_write(const char *text, size_t length);
void supervisor_terminal_clear_status();
