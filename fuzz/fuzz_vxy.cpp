// Fuzz target for the compiled-file loader: every input is loaded as a .vxy
// file into a fresh module on a fresh virtual machine, and whatever loads is
// disassembled (which reads every prelude field, table entry and operand the
// loader accepted). A raise is an accepted outcome; a crash, a sanitizer
// report or a hang is a bug. The loaded code is not run: the loader checks
// structure, not the soundness of hand-made instruction sequences.
#include <cstdint>
#include <cstdlib>

#include "py/builtin.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxyfile.h"
#include "tests/host/host_port.h"

static void discard(void *data, const char *str, size_t len) {
    // Touch the bytes so that the sanitizer checks what was printed.
    volatile char sink = 0;
    for (size_t i = 0; i < len; i++) {
        sink ^= str[i];
    }
    (void)sink;
}
static const vx_print_t null_print = {nullptr, discard};

static const size_t heap_size = 256 * 1024;

static void discard_console(const char *str, size_t len) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static void *heap = malloc(heap_size);
    host_console_sink = discard_console;
    static unsigned char pystack[2048];
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t mod = vx_obj_new_module(qstr_from_str("fuzzed"));
        vx_module_context_t *context = reinterpret_cast<vx_module_context_t *>(VX_OBJ_TO_PTR<vx_obj_module_t>(mod));
        vx_raw_code_t *rc = vx_raw_code_load_mem(data, size, context);
        vx_bytecode_print(&null_print, rc, &context->constants, true);
        nlr_pop();
    } else {
        vx_obj_print_exception(&null_print, VX_OBJ_FROM_PTR(nlr.ret_val));
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
