// Reading a password: console bytes straight into a line, nothing echoed.
#include "shared-bindings/getpass/__init__.h"

#include "py/runtime.h"
#include "py/stream.h"
#include "py/vxhal.h"
#include "py/vxprint.h"

// Removes the last character of the line: a UTF-8 sequence whole (its lead
// byte and up to three continuation bytes), or else the last byte alone.
static void cut_last_char(vstr_t *line) {
    size_t n = line->len;
    size_t k = n;
    while (k > 0 && n - k < 3 && ((byte)line->buf[k - 1] & 0xc0) == 0x80) {
        k--;
    }
    if (k > 0 && (byte)line->buf[k - 1] >= 0xc0) {
        line->len = k - 1;
    } else if (n > 0) {
        line->len = n - 1;
    }
}

vx_obj_t common_hal_getpass_getpass(const char *prompt_text, size_t prompt_len, vx_obj_t stream) {
    if (stream != VX_OBJ_NULL) {
        int errcode;
        vx_get_stream_raise(stream, VX_STREAM_OP_WRITE);
        if (vx_stream_write_exactly(stream, prompt_text, prompt_len, &errcode) == VX_STREAM_ERROR) {
            vx_raise_OSError(errcode);
        }
    } else {
        vx_print_strn(&vx_plat_print, prompt_text, prompt_len, 0, ' ', 0);
    }
    vstr_t line;
    vstr_init(&line, 16);
    for (;;) {
        int c = vx_hal_stdin_rx_chr();
        if (c == 0x03) {
            vx_raise_msg(&vx_type_KeyboardInterrupt, nullptr);
        } else if (c == 0x04) {
            if (line.len == 0) {
                vx_raise_msg(&vx_type_EOFError, nullptr);
            }
        } else if (c == 0x08 || c == 0x7f) {
            cut_last_char(&line);
        } else if (c == '\r') {
            vx_hal_stdout_tx_strn("\r\n", 2);
            return vx_obj_new_str_from_vstr(&line);
        } else if (c >= 0x20) {
            vstr_add_byte(&line, (byte)c);
        }
    }
}
