// Shared by the fuzz targets of the extension modules: runs a fixed Python
// program over each input (given to it as the bytes object `data`) on a
// fresh virtual machine. Any raise is an accepted outcome except
// AssertionError, which is how the programs report a broken invariant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "tests/host/host_port.h"

static void fuzz_discard_console(const char *str, size_t len) {}

static void fuzz_stderr(void *data, const char *str, size_t len) {
    fwrite(str, 1, len, stderr);
}

inline void fuzz_run_program(const char *source, const uint8_t *data, size_t size) {
    static const size_t heap_size = 512 * 1024;
    static void *heap = malloc(heap_size);
    static unsigned char pystack[4096];
    host_console_sink = fuzz_discard_console;
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t globals = vx_obj_new_dict(1);
        vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(VX_QSTR___name__), VX_OBJ_NEW_QSTR(VX_QSTR___main__));
        vx_obj_dict_store(globals, VX_OBJ_NEW_QSTR(qstr_from_str("data")),
            vx_obj_new_bytes(reinterpret_cast<const byte *>(data), size));
        vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, source, strlen(source), 0);
        vx_obj_dict_t *g = VX_OBJ_TO_PTR<vx_obj_dict_t>(globals);
        vx_parse_compile_execute(lex, VX_PARSE_FILE_INPUT, g, g);
        nlr_pop();
    } else {
        vx_obj_t exc = VX_OBJ_FROM_PTR(nlr.ret_val);
        if (vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(vx_obj_get_type(exc)), VX_OBJ_FROM_PTR(&vx_type_AssertionError))) {
            static const vx_print_t err = {nullptr, fuzz_stderr};
            vx_obj_print_exception(&err, exc);
            abort();
        }
    }
    vx_deinit();
    gc_deinit();
}
