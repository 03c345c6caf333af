// Fuzz target for the console byte stream: every input is typed at the
// prompts of a fresh virtual machine, as a person or a tool would over the
// serial port. The friendly prompt with line editing, history, completion
// and paste mode, the raw prompt and raw paste all read from it, and what
// they run runs. When the input is used up the keyboard sends Ctrl-C and
// Ctrl-D until the prompt gives up. A program that runs too long is
// interrupted, and one that will not be interrupted is abandoned. Any raise
// is an accepted outcome; a crash, a sanitizer report or a hang is a bug.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxhal.h"
#include "py/vxstate.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "tests/host/host_port.h"

namespace {

const uint8_t *g_data;
size_t g_size;
size_t g_pos;
unsigned g_tail;  // bytes sent after the input ran out
unsigned g_slices;
unsigned g_background;  // background checks from long native work (big integers)  // preemption budgets used up
jmp_buf g_abandon;

constexpr int32_t SLICE = 20000;

int next_byte() {
    if (g_pos < g_size) {
        return g_data[g_pos++];
    }
    // Ctrl-C ends what is running or being typed, Ctrl-D leaves the prompt.
    if (++g_tail > 4000) {
        longjmp(g_abandon, 1);
    }
    return (g_tail & 1) ? 0x03 : 0x04;
}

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

void discard(const char *str, size_t len) {}

}  // namespace

// Native work that runs long (big-integer products) checks for background
// work as it goes: past a budget the program is abandoned, as a slice-bound
// program would be.
void background_callback_run_all() {
    if (++g_background > 5000) {
        longjmp(g_abandon, 1);
    }
}

// The serial port's interrupt character: while code runs, Ctrl-C typed on
// the console interrupts it. Here input is only read when something asks for
// it, so the character has nothing to watch.
void vx_hal_set_interrupt_char(int c) {}

// No debug probe hands programs over here.
bool port_run_requested() {
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const size_t heap_size = 96 * 1024;
    static void *heap = malloc(heap_size);
    static unsigned char pystack[2048];
    g_data = data;
    g_size = size;
    g_pos = 0;
    g_tail = 0;
    g_slices = 0;
    g_background = 0;
    host_console_sink = discard;
    host_stdin_source = next_byte;
    host_preempt_hook = preempted;
    vx_hal_preempt_budget = SLICE;
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(128 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    readline_init0();
    pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
    if (setjmp(g_abandon) == 0) {
        // The prompt pass of the run loop: one prompt after another until one
        // ends with a soft reboot.
        for (int passes = 0; passes < 64; passes++) {
            int ret = pyexec_mode_kind == PYEXEC_MODE_RAW_REPL ? pyexec_raw_repl() : pyexec_friendly_repl();
            if (ret != 0) {
                break;
            }
        }
    } else {
        // Abandoned from deep inside: nothing of this machine is used again.
        VX_STATE_THREAD(nlr_top) = nullptr;
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
