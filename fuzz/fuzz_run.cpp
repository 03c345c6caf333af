// Fuzz target for source text compiled and run: every input is a module,
// compiled and executed on a fresh virtual machine with a small heap, as a
// program on the drive would be. A program that runs too long is
// interrupted, and one that will not be interrupted is abandoned. Any raise
// is an accepted outcome; a crash, a sanitizer report or a hang is a bug.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxhal.h"
#include "py/vxstate.h"
#include "tests/host/host_port.h"

namespace {

unsigned g_slices;
unsigned g_background;  // background checks from long native work (big integers)
jmp_buf g_abandon;
constexpr int32_t SLICE = 20000;

// The first exhausted slice interrupts the program; one that keeps running
// through many more (it caught the interrupt) is abandoned.
void preempted() {
    vx_hal_preempt_budget = SLICE;
    g_slices++;
    if (g_slices == 50) {
        vx_sched_keyboard_interrupt();
    } else if (g_slices > 400) {
        longjmp(g_abandon, 1);
    }
}

void discard(const char *str, size_t len) {
    // Touch the bytes so that the sanitizer checks what was printed.
    volatile char sink = 0;
    for (size_t i = 0; i < len; i++) {
        sink = sink ^ str[i];
    }
}

}  // namespace

// Native work that runs long (big-integer products) checks for background
// work as it goes: past a budget the program is abandoned, as a slice-bound
// program would be.
void background_callback_run_all() {
    if (++g_background > 5000) {
        longjmp(g_abandon, 1);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const size_t heap_size = 96 * 1024;
    static void *heap = malloc(heap_size);
    static unsigned char pystack[2048];
    g_slices = 0;
    g_background = 0;
    host_console_sink = discard;
    host_preempt_hook = preempted;
    vx_hal_preempt_budget = SLICE;
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(128 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    if (setjmp(g_abandon) == 0) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            vx_lexer_t *lex = vx_lexer_new_from_str_len(VX_QSTR__lt_string_gt_, reinterpret_cast<const char *>(data),
                                                        size, 0);
            vx_parse_tree_t tree = vx_parse(lex, VX_PARSE_FILE_INPUT);
            vx_obj_t module_fun = vx_compile(&tree, VX_QSTR__lt_string_gt_, false);
            vx_call_function_0(module_fun);
            nlr_pop();
        }
    } else {
        // Abandoned from deep inside: nothing of this machine is used again.
        VX_STATE_THREAD(nlr_top) = nullptr;
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
