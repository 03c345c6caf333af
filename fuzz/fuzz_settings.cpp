// Fuzz target for the settings-file scanner and its value conversions. The
// first byte gives the key's length, the key follows, the rest is the file.
// Every input is scanned into fixed buffers of the getters' sizes and into a
// growable buffer on the heap; they must agree, and the conversions run on
// what was found. Any error result is an accepted outcome; a crash, a
// sanitizer report or a disagreement is a bug.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/shared/settings.h"
#include "tests/host/host_port.h"

static const size_t heap_size = 256 * 1024;

static void discard_console(const char *str, size_t len) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static void *heap = malloc(heap_size);
    host_console_sink = discard_console;
    if (size == 0) {
        return 0;
    }
    size_t key_len = data[0] % 32;
    if (key_len > size - 1) {
        key_len = size - 1;
    }
    std::string key(reinterpret_cast<const char *>(data + 1), key_len);
    key = key.c_str();  // up to a NUL, as a C key would be
    const char *text = reinterpret_cast<const char *>(data + 1 + key_len);
    size_t text_len = size - 1 - key_len;

    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_init();

    bool quoted_grow = false;
    vstr_t grow;
    settings_err_t err_grow = SETTINGS_ERR_OPEN;
    nlr_buf_t nlr;
    bool grown = false;
    if (nlr_push(&nlr) == 0) {
        vstr_init(&grow, 8);
        err_grow = settings_scan_text(text, text_len, key.c_str(), &grow, &quoted_grow);
        grown = true;
        nlr_pop();
    }
    for (size_t cap : {16u, 48u, 64u}) {
        char buf[64];
        vstr_t fixed;
        vstr_init_fixed_buf(&fixed, cap, buf);
        bool quoted = false;
        settings_err_t err = settings_scan_text(text, text_len, key.c_str(), &fixed, &quoted);
        if (grown) {
            if (err != err_grow || quoted != quoted_grow || fixed.len != grow.len ||
                memcmp(buf, grow.buf, fixed.len < cap ? fixed.len : cap) != 0) {
                abort();
            }
        }
        if (err == SETTINGS_OK && !quoted && fixed.len < cap) {
            int64_t i;
            vx_float_t f;
            settings_parse_int64(buf, fixed.len, &i);
            settings_parse_float(buf, fixed.len, &f);
        }
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
