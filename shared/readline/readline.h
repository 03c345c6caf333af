// The line editor of the friendly prompt: reads one line from the console,
// echoing and editing it on a VT100 terminal, with history and completion.
#pragma once

#include "py/misc.h"

#define CHAR_CTRL_A (1)
#define CHAR_CTRL_B (2)
#define CHAR_CTRL_C (3)
#define CHAR_CTRL_D (4)
#define CHAR_CTRL_E (5)
#define CHAR_CTRL_L (12)

#define READLINE_HIST_SIZE (8)

void readline_init0();
// Reads a line into line (which may hold earlier lines of the statement);
// 0 for a line, 1..5 for Ctrl-A..Ctrl-E on an empty line, 3 for Ctrl-C.
int readline(vstr_t *line, const char *prompt);
void readline_push_history(const char *line);

void readline_init(vstr_t *line, const char *prompt);
int readline_process_char(int c);
void readline_auto_indent();
void vx_hal_move_cursor_back(unsigned int pos);
void vx_hal_erase_line_from_cursor(unsigned int n_chars);
