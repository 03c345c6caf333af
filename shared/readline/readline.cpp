// The line editor: one byte at a time, with VT100 escape sequences for the
// arrow and editing keys, a short history and automatic indentation.
#include <cstring>

#include "shared/readline/readline.h"
#include "py/vxhal.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/port.h"

namespace {

// Where the parser stands within an escape sequence. The bytes arrive in separate calls, so the
// position has to survive between them: for Delete, ESC [ 3 ~, it goes ESC, BRACKET, BRACKET_DIGIT
// and back to NONE.
enum { ESEQ_NONE, ESEQ_ESC, ESEQ_ESC_BRACKET, ESEQ_ESC_BRACKET_DIGIT, ESEQ_ESC_O };

#define AUTO_INDENT_ENABLED (0x01)
#define AUTO_INDENT_JUST_ADDED (0x02)

struct readline_t {
    vstr_t *line;
    size_t orig_line_len;
    int escape_seq;
    int hist_cur;
    size_t cursor_pos;
    uint8_t utf8_cont_chars;  // continuation bytes received for the character at the cursor
    uint8_t utf8_need;        // continuation bytes it needs (0: none in progress)
    char escape_seq_buf[1];
    char last_nl;
    uint8_t auto_indent_state;
    const char *prompt;
};

readline_t rl;

void out_strn(const char *s, size_t n) {
    vx_hal_stdout_tx_strn(s, n);
}

void out_str(const char *s) {
    vx_hal_stdout_tx_strn(s, strlen(s));
}

bool is_cont(byte c) {
    return c >= 0x80 && c < 0xc0;
}

// Continuation bytes in [start, end).
size_t count_cont_bytes(const char *start, const char *end) {
    size_t n = 0;
    for (const char *p = start; p < end; p++) {
        n += is_cont((byte)*p);
    }
    return n;
}

// Characters (not bytes) from the line start to the end of the buffer.
size_t line_width() {
    return rl.line->len - rl.orig_line_len -
           count_cont_bytes(rl.line->buf + rl.orig_line_len, rl.line->buf + rl.line->len);
}

const char *hist_entry(int i) {
    vx_obj_t o = VX_STATE_VM(readline_hist)[i];
    return o == VX_OBJ_NULL ? nullptr : reinterpret_cast<const char *>(o);
}

// Writes the bytes from the cursor on, erasing leftovers when the line got
// narrower, and leaves the terminal cursor step bytes after the old cursor.
void redraw_from_cursor(size_t width_before, size_t step) {
    // Erasing comes first, while the terminal cursor stands at the change; then the tail is
    // written and the cursor moved back over it. Inserting X between "ab" and "cd" writes "Xcd",
    // advances by a step of 1 and goes back 2 columns.
    if (line_width() < width_before) {
        out_str("\x1b[K");
    }
    out_strn(rl.line->buf + rl.cursor_pos, rl.line->len - rl.cursor_pos);
    const char *from = rl.line->buf + rl.cursor_pos + step;
    const char *end = rl.line->buf + rl.line->len;
    size_t back = (size_t)(end - from) - count_cont_bytes(from, end);
    vx_hal_move_cursor_back((unsigned)back);
    rl.cursor_pos += step;
}

void move_home() {
    size_t chars = rl.cursor_pos - rl.orig_line_len -
                   count_cont_bytes(rl.line->buf + rl.orig_line_len, rl.line->buf + rl.cursor_pos);
    vx_hal_move_cursor_back((unsigned)chars);
    rl.cursor_pos = rl.orig_line_len;
}

void move_end() {
    out_strn(rl.line->buf + rl.cursor_pos, rl.line->len - rl.cursor_pos);
    rl.cursor_pos = rl.line->len;
}

// Replaces the typed text with a history entry and redraws it.
void show_history(const char *text, size_t width_before) {
    // The cursor goes home while the old text is still in the buffer, because move_home counts its
    // characters there to know how many columns to go back.
    move_home();
    rl.line->len = rl.orig_line_len;
    if (text != nullptr) {
        vstr_add_str(rl.line, text);
    }
    redraw_from_cursor(width_before, rl.line->len - rl.cursor_pos);
}

void delete_at_cursor(size_t width_before) {
    if (rl.cursor_pos >= rl.line->len) {
        return;
    }
    // Takes in the continuation bytes behind the lead byte, so that a character goes as a whole:
    // for a three-byte one n ends at 3.
    size_t n = 1;
    while (rl.cursor_pos + n < rl.line->len && is_cont((byte)rl.line->buf[rl.cursor_pos + n])) {
        n++;
    }
    vstr_cut_out_bytes(rl.line, rl.cursor_pos, n);
    redraw_from_cursor(width_before, 0);
}

// A character whose lead byte arrived but not all its continuation bytes:
// it sits at the cursor, not yet drawn. Anything else typed drops it, so the
// line never holds a broken character.
void drop_partial_char() {
    if (rl.utf8_need > 0) {
        vstr_cut_out_bytes(rl.line, rl.cursor_pos, 1 + (size_t)rl.utf8_cont_chars);
        rl.utf8_need = 0;
        rl.utf8_cont_chars = 0;
    }
}

} // namespace

void vx_hal_move_cursor_back(unsigned int pos) {
    if (pos == 0) {
        return;
    }
    if (pos <= 4) {
        out_strn("\b\b\b\b", pos);
    } else {
        char vt100_command[16];
        int n = 0;
        vt100_command[n++] = 0x1b;
        vt100_command[n++] = '[';
        char digits[10];
        int nd = 0;
        while (pos > 0) {
            digits[nd++] = (char)('0' + pos % 10);
            pos /= 10;
        }
        while (nd > 0) {
            vt100_command[n++] = digits[--nd];
        }
        vt100_command[n++] = 'D';
        out_strn(vt100_command, (size_t)n);
    }
}

void vx_hal_erase_line_from_cursor(unsigned int n_chars) {
    (void)n_chars;
    out_str("\x1b[K");
}

void readline_init0() {
    memset(VX_STATE_VM(readline_hist), 0, sizeof(VX_STATE_VM(readline_hist)));
}

void readline_push_history(const char *line) {
    if (line[0] == '\0') {
        return;
    }
    const char *newest = hist_entry(0);
    if (newest != nullptr && strcmp(newest, line) == 0) {
        return;
    }
    size_t len = strlen(line);
    // Allocated before the entries shift, and with the variant that returns null. When memory is
    // short, this line is missing from the history and the older entries stay in place.
    char *most_recent_hist = static_cast<char *>(m_malloc_maybe(len + 1));
    if (most_recent_hist == nullptr) {
        return;
    }
    memcpy(most_recent_hist, line, len + 1);
    for (int i = READLINE_HIST_SIZE - 1; i > 0; i--) {
        VX_STATE_VM(readline_hist)[i] = VX_STATE_VM(readline_hist)[i - 1];
    }
    VX_STATE_VM(readline_hist)[0] = reinterpret_cast<vx_obj_t>(most_recent_hist);
}

int readline_process_char(int c) {
    if (!(c >= 0x80 && c < 0xc0 && rl.escape_seq == ESEQ_NONE)) {
        drop_partial_char();
    }
    size_t last_line_len = line_width();
    int cont_chars = 0;
    if (rl.escape_seq == ESEQ_NONE) {
        if (CHAR_CTRL_A <= c && c <= CHAR_CTRL_E && rl.line->len == rl.orig_line_len) {
            return c;
        } else if (c == CHAR_CTRL_A) {
            move_home();
        } else if (c == CHAR_CTRL_C) {
            return c;
        } else if (c == CHAR_CTRL_E) {
            move_end();
        } else if (c == CHAR_CTRL_B || c == CHAR_CTRL_D) {
            // Ignored on a line with text.
        } else if (c == '\r' || c == '\n') {
            if (rl.last_nl != 0 && rl.last_nl != (char)c) {
                // The second half of a CR LF (or LF CR) pair.
                rl.last_nl = 0;
                goto end_key;
            }
            rl.last_nl = (char)c;
            out_str("\r\n");
            {
                char *text = vstr_null_terminated_str(rl.line) + rl.orig_line_len;
                readline_push_history(text);
            }
            return 0;
        } else if (c == CHAR_CTRL_L) {
            out_str("\x1b[;H\x1b[2J");
            out_str(rl.prompt);
            out_strn(rl.line->buf + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len);
            redraw_from_cursor(last_line_len, 0);
        } else if (c == 27) {
            rl.escape_seq = ESEQ_ESC;
        } else if (c == 8 || c == 127) {
            if (rl.cursor_pos > rl.orig_line_len) {
                // Four spaces of indentation go at once.
                size_t nspace = 0;
                for (size_t i = rl.orig_line_len; i < rl.cursor_pos; i++) {
                    if (rl.line->buf[i] != ' ') {
                        nspace = 0;
                        break;
                    }
                    nspace++;
                }
                size_t n = nspace >= 4 ? 4 : 1;
                size_t start = rl.cursor_pos - n;
                while (start > rl.orig_line_len && is_cont((byte)rl.line->buf[start])) {
                    start--;
                }
                size_t chars = rl.cursor_pos - start - count_cont_bytes(rl.line->buf + start, rl.line->buf + rl.cursor_pos);
                vstr_cut_out_bytes(rl.line, start, rl.cursor_pos - start);
                vx_hal_move_cursor_back((unsigned)chars);
                rl.cursor_pos = start;
                redraw_from_cursor(last_line_len, 0);
            }
        } else if ((rl.auto_indent_state & AUTO_INDENT_JUST_ADDED) && c == '\t') {
            rl.auto_indent_state = 0;
        } else if ((rl.auto_indent_state & AUTO_INDENT_JUST_ADDED) && c == ' ') {
            // The space replaces the last 4-space step.
            rl.auto_indent_state = 0;
            vstr_cut_tail_bytes(rl.line, 3);
            vx_hal_move_cursor_back(3);
            rl.cursor_pos -= 3;
            redraw_from_cursor(last_line_len, 0);
        } else if (c == '\t') {
            bool after_space = rl.line->len > 0 && rl.cursor_pos > 0 &&
                               unichar_isspace((byte)rl.line->buf[rl.cursor_pos - 1]);
            if (after_space) {
                vstr_ins_blank_bytes(rl.line, rl.cursor_pos, 4);
                memset(rl.line->buf + rl.cursor_pos, ' ', 4);
                redraw_from_cursor(last_line_len, 4);
            } else {
                const char *compl_str;
                size_t compl_len = (size_t)vx_repl_autocomplete(rl.line->buf + rl.orig_line_len,
                    rl.cursor_pos - rl.orig_line_len, &vx_plat_print, &compl_str);
                if ((int)compl_len == -1) {
                    // Candidates were listed: write the line again.
                    out_str(rl.prompt);
                    out_strn(rl.line->buf + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len);
                    redraw_from_cursor(0, 0);
                } else if (compl_len > 0) {
                    char *ins = vstr_ins_blank_bytes(rl.line, rl.cursor_pos, compl_len);
                    memcpy(ins, compl_str, compl_len);
                    redraw_from_cursor(last_line_len, compl_len);
                }
            }
        } else if (c < 32) {
            // Other control bytes are ignored.
        } else if (c >= 0x80 && c < 0xc0) {
            // A continuation byte: after the lead byte and those received so
            // far; one that no lead byte asked for is dropped.
            if (rl.utf8_need > 0) {
                vstr_ins_byte(rl.line, rl.cursor_pos + 1 + rl.utf8_cont_chars, (byte)c);
                rl.utf8_cont_chars++;
                if (rl.utf8_cont_chars >= rl.utf8_need) {
                    cont_chars = rl.utf8_cont_chars;
                    rl.utf8_need = 0;
                    rl.utf8_cont_chars = 0;
                    redraw_from_cursor(last_line_len, 1 + (size_t)cont_chars);
                }
            }
        } else if (c >= 0xc0 && c < 0xf8) {
            // A lead byte: drawn once its character is whole.
            vstr_ins_byte(rl.line, rl.cursor_pos, (byte)c);
            rl.utf8_cont_chars = 0;
            rl.utf8_need = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
        } else if (c < 0x80) {
            vstr_ins_byte(rl.line, rl.cursor_pos, (byte)c);
            redraw_from_cursor(last_line_len, 1);
        }
        // Bytes 0xf8 to 0xff never occur in UTF-8 text: they are dropped.
        if (c != '\r' && c != '\n') {
            rl.last_nl = 0;
        }
    } else if (rl.escape_seq == ESEQ_ESC) {
        switch (c) {
            case '[':
                rl.escape_seq = ESEQ_ESC_BRACKET;
                break;
            case 'O':
                rl.escape_seq = ESEQ_ESC_O;
                break;
            default:
                rl.escape_seq = ESEQ_NONE;
        }
    } else if (rl.escape_seq == ESEQ_ESC_BRACKET) {
        if ('0' <= c && c <= '9') {
            rl.escape_seq = ESEQ_ESC_BRACKET_DIGIT;
            rl.escape_seq_buf[0] = (char)c;
        } else {
            rl.escape_seq = ESEQ_NONE;
            if (c == 'A') {
                if (rl.hist_cur < READLINE_HIST_SIZE - 1 && hist_entry(rl.hist_cur + 1) != nullptr) {
                    rl.hist_cur++;
                    show_history(hist_entry(rl.hist_cur), last_line_len);
                }
            } else if (c == 'B') {
                if (rl.hist_cur >= 0) {
                    rl.hist_cur--;
                    show_history(rl.hist_cur >= 0 ? hist_entry(rl.hist_cur) : nullptr, last_line_len);
                }
            } else if (c == 'C') {
                if (rl.cursor_pos < rl.line->len) {
                    out_strn(rl.line->buf + rl.cursor_pos, 1);
                    rl.cursor_pos++;
                }
            } else if (c == 'D') {
                if (rl.cursor_pos > rl.orig_line_len) {
                    vx_hal_move_cursor_back(1);
                    rl.cursor_pos--;
                }
            } else if (c == 'H') {
                move_home();
            } else if (c == 'F') {
                move_end();
            }
        }
    } else if (rl.escape_seq == ESEQ_ESC_BRACKET_DIGIT) {
        if (c == '~') {
            char d = rl.escape_seq_buf[0];
            if (d == '1' || d == '7') {
                move_home();
            } else if (d == '3') {
                delete_at_cursor(last_line_len);
            } else if (d == '4' || d == '8') {
                move_end();
            }
        }
        rl.escape_seq = ESEQ_NONE;
    } else {
        // After ESC O.
        if (c == 'H') {
            move_home();
        } else if (c == 'F') {
            move_end();
        }
        rl.escape_seq = ESEQ_NONE;
    }
end_key:
    rl.auto_indent_state &= ~AUTO_INDENT_JUST_ADDED;
    return -1;
}

void readline_auto_indent() {
    if (!(rl.auto_indent_state & AUTO_INDENT_ENABLED)) {
        return;
    }
    vstr_t *line = rl.line;
    // A finished line must come before this one. The prompt adds that line break to the statement
    // before it asks for a continuation line.
    if (line->len < 2 || line->buf[line->len - 1] != '\n') {
        return;
    }
    // The previous line: between the last two line breaks.
    int i;
    for (i = (int)line->len - 2; i >= 0 && line->buf[i] != '\n'; i--) {
    }
    size_t prev_start = (size_t)(i + 1);
    size_t prev_end = line->len - 1;
    size_t j;
    for (j = prev_start; j < prev_end && line->buf[j] == ' '; j++) {
    }
    size_t n = j - prev_start;
    if (j == prev_end) {
        // Only spaces: two blank lines end the block.
        int k;
        for (k = i - 1; k >= 0 && line->buf[k] != '\n'; k--) {
        }
        bool before_blank = true;
        for (int m = k + 1; m < i; m++) {
            if (line->buf[m] != ' ') {
                before_blank = false;
                break;
            }
        }
        // Without new indentation, the next Enter leaves an empty line, which
        // vx_repl_continue_with_input takes as the end of the block.
        if (i >= 0 && before_blank) {
            return;
        }
    }
    // Rounds down to whole steps of four. After "    if b:" n is 4, which gives 1 step, and the
    // colon adds another, so the new line starts with 8 spaces.
    size_t steps = n / 4;
    if (prev_end > prev_start && line->buf[prev_end - 1] == ':') {
        steps += 1;
    }
    for (size_t s = 0; s < steps; s++) {
        vstr_add_strn(line, "    ", 4);
        out_strn("    ", 4);
        rl.cursor_pos += 4;
        rl.auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

void readline_init(vstr_t *line, const char *prompt) {
    rl.line = line;
    rl.orig_line_len = line->len;
    rl.escape_seq = ESEQ_NONE;
    rl.escape_seq_buf[0] = 0;
    rl.hist_cur = -1;
    rl.cursor_pos = rl.orig_line_len;
    rl.utf8_need = 0;
    rl.utf8_cont_chars = 0;
    rl.prompt = prompt;
    out_str(prompt);
    if (line->len == 0) {
        rl.auto_indent_state = AUTO_INDENT_ENABLED;
    }
    readline_auto_indent();
}

namespace {

// A run a debug probe asked for takes its console input from the host's
// standard input, which is no terminal: a line is taken as it comes, without
// echo or editing, up to LF (a CR stays in the line, as a host program reads
// it), and Ctrl-D is the end of the input (it also ends a line it cuts short).
int read_plain_line(vstr_t *line, const char *prompt) {
    size_t start = line->len;
    out_str(prompt);
    for (;;) {
        int c = vx_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_D) {
            return line->len == start ? CHAR_CTRL_D : 0;
        }
        if (c == CHAR_CTRL_C) {
            return CHAR_CTRL_C;
        }
        if (c == '\n') {
            return 0;
        }
        vstr_add_byte(line, (byte)c);
    }
}

}  // namespace

int readline(vstr_t *line, const char *prompt) {
    if (port_run_requested()) {
        return read_plain_line(line, prompt);
    }
    readline_init(line, prompt);
    for (;;) {
        int c = vx_hal_stdin_rx_chr();
        int r = readline_process_char(c);
        if (r >= 0) {
            return r;
        }
    }
}
