// The supervisor run loop: start-up, then the boot pass, then program passes
// and prompt passes for ever. Every pass builds a fresh virtual machine and
// tears it down completely; only records outside the Python heap survive.
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxhal.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "py/vxversion.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/os/__init__.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/port.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/seams.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/terminal_settings.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/velorin_main.h"

#define RUN_RESULT_EXCEPTION 1
#define RUN_RESULT_SYSTEM_EXIT 0x100
#define RUN_RESULT_RELOAD 0x800
#define RUN_RESULT_EXIT_OR_RELOAD 0x900

// ANSI sequences: erase the whole line, then move the cursor to its start, so the next text
// replaces whatever was on that line.
static const char line_clear[] = "\x1b[2K\x1b[0G";

#define BOARD_ID "nxp_mimxrt1170_evk"
#define BOOT_OUTPUT_CAP 512

// While set (during the boot pass), console output is also captured here.
vstr_t *boot_output;

static pyexec_result_t _exec_result;
static const char *_current_executing_filename;
static char *prev_traceback_string;
static void *_heap;
static void *_pystack;
static volatile bool _vm_is_running;
static supervisor_next_code_info_t *next_code_configuration;
// The record whose program runs now: replacing it keeps it until the run ends.
static supervisor_next_code_info_t *next_code_running;

static const char *const boot_py_filenames[] = {"boot.py", "boot.txt"};
// Order is priority, as maybe_run_list stops at the first name that exists: with both code.txt and
// code.py on the drive, only code.txt runs.
static const char *const supported_filenames[] = {"code.txt", "code.py", "main.py", "main.txt"};
static const char *const double_extension_filenames[] = {
    "code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
    "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py",
};

bool vm_is_running() {
    return _vm_is_running;
}

void supervisor_set_next_code(supervisor_next_code_info_t *info) {
    if (next_code_configuration != nullptr && next_code_configuration != next_code_running) {
        port_free(next_code_configuration);
    }
    next_code_configuration = info;
}

const char *supervisor_get_previous_traceback() {
    return prev_traceback_string;
}

static void serial_strn(void *data, const char *str, size_t len) {
    (void)data;
    serial_write_substring(str, len);
}

void supervisor_execution_status() {
    if (_current_executing_filename != nullptr) {
        serial_write(_current_executing_filename);
    } else if (_exec_result.return_code == RUN_RESULT_EXCEPTION && _exec_result.exception_line > 0 &&
               _exec_result.exception != VX_OBJ_NULL) {
        vx_print_t serial_print = {nullptr, serial_strn};
        vx_printf(&serial_print, "%d@%s %q", _exec_result.exception_line, _exec_result.exception_filename,
                  (qstr)vx_obj_get_type(_exec_result.exception)->name);
    } else {
        serial_write("Done");
    }
}

static void write_str(const char *s) {
    vx_hal_stdout_tx_strn(s, strlen(s));
}

// A pass's memory block: the setting's size (outside safe mode, when set and
// positive), else the default; the default again when that fails; safe mode
// when both fail.
static void *_allocate_memory(safe_mode_t safe_mode, const char *key, size_t default_size, size_t *final_size) {
    size_t size = default_size;
    if (safe_mode == SAFE_MODE_NONE) {
        vx_int_t setting;
        if (settings_get_int(key, &setting) == SETTINGS_OK && setting > 0) {
            size = (size_t)setting;
        }
    }
    void *p = port_malloc(size, false);
    if (p == nullptr && size != default_size) {
        size = default_size;
        p = port_malloc(size, false);
    }
    if (p == nullptr) {
        reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    }
    *final_size = size;
    return p;
}

// Builds the machine for one pass. The order matters: stack limits first, then the Python stack
// and the heap, then the interpreter, and only then objects that live on that heap. Each call must
// be matched by one cleanup_after_vm, which gives both blocks back.
static void start_vx(safe_mode_t safe_mode) {
    char *top = (char *)port_stack_get_top();
    char *bottom = (char *)port_stack_get_limit();
    vx_stack_set_top(top);
    // The limit is set 1024 bytes short of the real stack, so that the recursion check trips while
    // there is still room to raise and handle the error. A 16384-byte stack gets a limit of 15360.
    vx_stack_set_limit((size_t)(top - bottom) - 1024);

    filesystem_flush();
    readline_init0();

    size_t pystack_size = 0;
    _pystack = _allocate_memory(safe_mode, "VELORDISK_PYSTACK_SIZE", 2048, &pystack_size);
    vx_pystack_init(_pystack, (char *)_pystack + pystack_size);

    size_t heap_size = 0;
    _heap = _allocate_memory(safe_mode, "VELORDISK_HEAP_START_SIZE", 8192, &heap_size);
    gc_init(_heap, (char *)_heap + heap_size);

    vx_init();
    vx_obj_t path[3] = {VX_OBJ_NEW_QSTR(VX_QSTR_), VX_OBJ_NEW_QSTR(qstr_from_str("/")),
                        VX_OBJ_NEW_QSTR(qstr_from_str("/lib"))};
    // The list is a heap object, so it has to be made anew in every pass, after gc_init and
    // vx_init; changes a program makes to the path do not reach the next pass.
    VX_STATE_VM(sys_mutable)[VX_SYS_MUTABLE_PATH] = vx_obj_new_list(3, path);
    // A pass starts in "/". Without a filesystem (or with a failing one)
    // there is nothing to change into.
    nlr_buf_t nlr;
    // nlr_push returns 0 when called directly and non-zero when something below it raises. A
    // failing chdir therefore comes back here, skips the block and is dropped; nlr_pop is needed
    // only on the path that did not raise.
    if (nlr_push(&nlr) == 0) {
        common_hal_os_chdir(VX_OBJ_NEW_QSTR(VX_QSTR__slash_));
        nlr_pop();
    }
    _vm_is_running = true;
}

// Changes the current directory; false (and no change) when it cannot.
static bool change_directory(const char *path) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_os_chdir(vx_obj_new_str(path, strlen(path)));
        nlr_pop();
        return true;
    }
    return false;
}

// A printer that only counts, to size the traceback text before copying it.
static void count_strn(void *data, const char *str, size_t len) {
    (void)str;
    *(size_t *)data += len;
}

// Target for printing into memory of fixed size. cap counts text bytes only; the byte for the
// terminating zero lies beyond it.
struct fixed_buf_t {
    char *buf;
    size_t len;
    size_t cap;
};

static void fixed_strn(void *data, const char *str, size_t len) {
    fixed_buf_t *b = (fixed_buf_t *)data;
    // Copies what fits and drops the rest. len never passes cap, so the unsigned subtraction
    // cannot wrap: with cap 10 and len 8, a 5-byte piece adds 2 bytes and later pieces add none.
    size_t n = len < b->cap - b->len ? len : b->cap - b->len;
    memcpy(b->buf + b->len, str, n);
    b->len += n;
}

// Ends a pass and releases what start_vx set up. The argument decides the stored traceback:
// VX_OBJ_SENTINEL keeps the old one, VX_OBJ_NULL or the reload exception clears it, and any other
// object is printed into a new one. That printing has to come before the heap is freed, since the
// exception is a heap object.
static void cleanup_after_vm(vx_obj_t exception) {
    reset_port_early();
    if (exception != VX_OBJ_SENTINEL) {
        port_free(prev_traceback_string);
        prev_traceback_string = nullptr;
        if (exception != VX_OBJ_NULL && exception != VX_OBJ_FROM_PTR(&VX_STATE_VM(vx_reload_exception))) {
            size_t n = 0;
            // The exception is printed twice: once to count the bytes, then into a block of
            // exactly that size plus one for the terminator.
            vx_print_t counter = {&n, count_strn};
            vx_obj_print_exception(&counter, exception);
            prev_traceback_string = (char *)port_malloc(n + 1, false);
            // Without memory for the copy the traceback is simply lost and teardown goes on.
            if (prev_traceback_string != nullptr) {
                fixed_buf_t b = {prev_traceback_string, 0, n};
                vx_print_t fixed = {&b, fixed_strn};
                vx_obj_print_exception(&fixed, exception);
                prev_traceback_string[b.len] = 0;
            }
        }
    }
    reset_displays();
    reset_board_buses();
    reset_port();
    reset_board();
    filesystem_flush();
    _vm_is_running = false;
    // Mounts made by Python go with the heap they live in.
    vx_vfs_umount_heap_mounts();
    // Queued callbacks can refer to heap objects (gc_collect_extra_roots marks them), so the queue
    // is emptied before the heap goes.
    background_callback_reset();
    qstr_reset();
    // The collector has to be finished with the block before port_free hands it back.
    gc_deinit();
    port_free(_heap);
    _heap = nullptr;
    port_free(_pystack);
    _pystack = nullptr;
    // Clears the interpreter's own pointers into the Python stack block that was just freed.
    vx_pystack_init(nullptr, nullptr);
    reset_all_pins();
}

// Runs the first name of the list that is an existing regular file.
static bool maybe_run_list(const char *const *filenames, size_t count) {
    // The result is reset before the search, so when no file is found the caller sees a clean
    // result and not the one left by an earlier run.
    _exec_result.return_code = 0;
    _exec_result.exception = VX_OBJ_NULL;
    _exec_result.exception_line = 0;
    _current_executing_filename = nullptr;
    for (size_t i = 0; i < count; i++) {
        if (supervisor_file_exists(filenames[i])) {
            _current_executing_filename = filenames[i];
            break;
        }
    }
    if (_current_executing_filename == nullptr) {
        return false;
    }
    serial_write(line_clear);
    write_str(_current_executing_filename);
    write_str(" output:\r\n");
    // The name is set before this update and cleared before the one after the run, so each update
    // sees the state it is meant to show.
    supervisor_status_bar_update();
    pyexec_file(_current_executing_filename, &_exec_result);
    _current_executing_filename = nullptr;
    supervisor_status_bar_update();
    // True says only that a file was found and run; whether it failed is in _exec_result.
    return true;
}

// Rewrites /boot_out.txt with the boot pass's captured output, unless it
// already holds exactly that text (the flash is spared a write per start).
static void write_boot_out(fs_user_mount_t *vfs, const vstr_t *text) {
    if (vfs == nullptr) {
        return;
    }
    fat_fs_t *fs = &vfs->fatfs;
    fat_file_t fp;
    bool same = false;
    if (f_open(fs, &fp, "/boot_out.txt", FAT_READ) == FR_OK) {
        char scratch[BOOT_OUTPUT_CAP + 1];
        uint32_t n = 0;
        // One byte more than the text is requested, so that a longer file is noticed. For a
        // 100-byte text 101 bytes are asked for: an identical file yields 100, while a file that
        // merely starts with the text yields 101 and is rewritten.
        size_t want = text->len + 1 <= sizeof scratch ? text->len + 1 : sizeof scratch;
        same = f_read(&fp, scratch, (uint32_t)want, &n) == FR_OK && n == text->len &&
               memcmp(scratch, text->buf, text->len) == 0;
        f_close(&fp);
    }
    if (same) {
        return;
    }
    // A moment for a host that is still enumerating the drive (none is
    // attached when a debug probe runs one program).
    if (!port_run_requested()) {
        vx_hal_delay_ms(1000);
    }
    if (f_open(fs, &fp, "/boot_out.txt", FAT_WRITE | FAT_CREATE_ALWAYS) == FR_OK) {
        uint32_t n;
        f_write(&fp, text->buf, (uint32_t)text->len, &n);
        f_close(&fp);
    }
    filesystem_flush();
}

static void run_boot_py(safe_mode_t safe_mode) {
    if (safe_mode == SAFE_MODE_NO_HEAP) {
        return;
    }
    bool ok_to_run = filesystem_present() && safe_mode == SAFE_MODE_NONE && filesystem_is_any_mounted();
    start_vx(safe_mode);
    usb_setup_defaults();
    if (ok_to_run) {
        supervisor_status_bar_suspend();
        vstr_t boot_text;
        vstr_init(&boot_text, BOOT_OUTPUT_CAP);
        boot_output = &boot_text;
        fs_user_mount_t *velordisk = filesystem_velordisk();
        filesystem_set_ignore_write_protection(velordisk, true);

        vx_printf(&vx_plat_print, "%s\nBoard ID:%s\n", VX_VERSION_LINE, BOARD_ID);
        uint8_t uid[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH];
        common_hal_mcu_processor_get_uid(uid);
        vx_printf(&vx_plat_print, "UID:");
        for (size_t i = 0; i < sizeof uid; i++) {
            vx_printf(&vx_plat_print, "%02X", uid[i]);
        }
        vx_printf(&vx_plat_print, "\n");
        port_boot_info();

        maybe_run_list(boot_py_filenames, VX_ARRAY_SIZE(boot_py_filenames));
        boot_output = nullptr;
        // A debug probe's one-program run shows only what the program prints.
        if (!port_run_requested()) {
            supervisor_status_bar_resume();
        }

        write_boot_out(velordisk, &boot_text);
        filesystem_set_ignore_write_protection(velordisk, false);
    }
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = VX_OBJ_NULL;
}

// One pass of a program a debug probe handed over; its return code. With
// fault non-zero, the fault-th allocation of the program's compilation and
// run fails (in the port heap or the Python heap); *left is then how many
// allocations short of it the pass ended (0 when it was reached).
static int run_probe_pass(const char *text, long len, uint32_t fault, bool port_heap, uint32_t *left) {
    start_vx(SAFE_MODE_NONE);
    if (port_heap) {
        port_heap_fault_after(fault);
    } else {
        gc_fault_after(fault);
    }
    _exec_result.return_code = 0;
    _exec_result.exception = VX_OBJ_NULL;
    int rc;
    if (len < 0) {
        rc = -1;
    } else {
        pyexec_buffer(qstr_from_str(port_run_program_name()), text, (size_t)len, &_exec_result);
        rc = _exec_result.return_code;
    }
    *left = port_heap ? port_heap_fault_after(0) : gc_fault_after(0);
    cleanup_after_vm(_exec_result.exception);
    _exec_result.exception = VX_OBJ_NULL;
    // Files the program left open were closed as the heap went: keep them.
    filesystem_flush();
    return rc;
}

// A program a debug probe handed over: one pass that prints nothing but
// the program's own output, then the probe gets the result. When the probe
// asked for an allocation-failure pass, a pass with that allocation failing
// comes first, then a line saying whether the failure was reached (or how
// many allocations the program made); the real pass after it shows that the
// board still works.
static void run_probe_program(char *text, long len) {
    bool port_heap;
    uint32_t left;
    uint32_t fault = port_run_alloc_fault(&port_heap);
    if (fault != 0 && len >= 0) {
        run_probe_pass(text, len, fault, port_heap, &left);
        if (port_heap ? port_heap_fault_fired() : gc_fault_fired()) {
            serial_write("\r\n=== allocation failure injected ===\r\n");
        } else {
            vx_printf(&vx_plat_print, "\r\n=== allocation failure not reached: %u allocations ===\r\n",
                      (unsigned)(fault - left));
        }
    }
    int rc = run_probe_pass(text, len, 0, false, &left);
    port_free(text);
    port_run_finished(rc);
}

// One program pass and the wait after it; true when another program pass
// (rather than the prompt) comes next.
static bool run_code_py(safe_mode_t safe_mode) {
    long probe_len;
    char *probe_text = port_run_program(&probe_len);
    if (probe_text != nullptr) {
        run_probe_program(probe_text, probe_len);
    }
    bool skip_repl = false;
    bool skip_wait = false;
    uint8_t next_code_stickiness_situation = NEXT_CODE_NEWLY_SET;
    uint8_t next_code_options = 0;
    bool found_main = false;

    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
    }
    if (safe_mode == SAFE_MODE_NONE && !autoreload_pending()) {
        start_vx(SAFE_MODE_NONE);
        usb_hid_setup_devices();
        supervisor_next_code_info_t *next = next_code_configuration;
        if (next != nullptr) {
            next_code_running = next;
            next->options &= ~NEXT_CODE_NEWLY_SET;
            next_code_options = next->options;
            if (next->filename[0] != 0) {
                bool in_dir = next->working_directory == nullptr || change_directory(next->working_directory);
                const char *const one[] = {next->filename};
                found_main = in_dir && maybe_run_list(one, 1);
                if (!found_main) {
                    serial_write(next->filename);
                    serial_write(" not found.\r\n");
                    // The default search looks where it always does.
                    change_directory("/");
                }
            }
        }
        if (!found_main) {
            found_main = maybe_run_list(supported_filenames, VX_ARRAY_SIZE(supported_filenames));
            if (!found_main) {
                found_main = maybe_run_list(double_extension_filenames, VX_ARRAY_SIZE(double_extension_filenames));
                if (found_main) {
                    serial_write("WARNING: Your code filename has two extensions\r\n");
                }
            }
        }
        if ((_exec_result.return_code & RUN_RESULT_RELOAD) && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD) {
            serial_write("\r\nCode stopped by auto-reload. Reloading soon.\r\n");
        } else {
            serial_write("\r\nCode done running.\r\n");
        }
        _vm_is_running = false;
        cleanup_after_vm(_exec_result.exception);
        _exec_result.exception = VX_OBJ_NULL;
        // A record the program replaced while it ran goes now.
        if (next_code_running != nullptr && next_code_running != next_code_configuration) {
            port_free(next_code_running);
        }
        next_code_running = nullptr;

        int rc = _exec_result.return_code;
        if (rc & RUN_RESULT_RELOAD) {
            next_code_stickiness_situation = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_RELOAD;
            if (supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD) {
                skip_repl = skip_wait = true;
            }
        } else if (rc != 0) {
            next_code_stickiness_situation = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_ERROR;
            if (next_code_options & NEXT_CODE_RELOAD_ON_ERROR) {
                skip_repl = skip_wait = true;
            }
        } else {
            next_code_stickiness_situation = NEXT_CODE_NEWLY_SET | NEXT_CODE_STICKY_ON_SUCCESS;
            if (next_code_options & NEXT_CODE_RELOAD_ON_SUCCESS) {
                skip_repl = skip_wait = true;
            }
        }
        if (rc & RUN_RESULT_SYSTEM_EXIT) {
            skip_wait = true;
            skip_repl = false;
        }
        // A debug probe that asked for one run ends it here.
        port_run_finished(rc);
    }

    // The status LED's pattern for the wait.
    uint32_t color;
    uint32_t blinks;
    if (_exec_result.return_code == RUN_RESULT_EXCEPTION) {
        color = 0x300000;
        blinks = 2;
    } else if (safe_mode != SAFE_MODE_NONE) {
        color = 0x303000;
        blinks = 3;
    } else {
        color = 0x003000;
        blinks = 1;
    }
    const uint64_t blink_ms = 400, lit_ms = 100, dark_ms = 5000;
    uint64_t start = supervisor_ticks_ms64();
    bool led_active = false;
    bool printed_press_any_key = false;
    uint32_t epaper_ms = 1;  // the e-paper display's last answer: ms until it needs attention, 0 never

    while (!skip_wait) {
        background_callback_run_all();
        if (autoreload_ready()) {
            next_code_stickiness_situation |= NEXT_CODE_STICKY_ON_RELOAD;
            autoreload_reset();
            skip_repl = true;
            break;
        }
        if (serial_connected() && serial_bytes_available() > 0 && !autoreload_pending()) {
            int c = serial_read();
            if (c == 0x04) {
                supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
                skip_repl = true;
            }
            break;
        }
        if (!printed_press_any_key && serial_connected() && !autoreload_pending()) {
            serial_write(line_clear);
            if (autoreload_is_enabled()) {
                serial_write("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n");
            } else {
                serial_write("Auto-reload is off.\r\n");
            }
            if (safe_mode != SAFE_MODE_NONE) {
                serial_write("Running in safe mode! Not running saved code.\r\n");
            }
            print_safe_mode_message(safe_mode);
            serial_write("\r\n");
            serial_write("Press any key to enter the REPL. Use CTRL-D to reload.\r\n");
            if (safe_mode != SAFE_MODE_NONE) {
                reset_port();
            }
            printed_press_any_key = true;
        }
        if (!serial_connected()) {
            printed_press_any_key = false;
        }

        if (epaper_ms != 0 && !autoreload_pending()) {
            epaper_ms = maybe_refresh_epaperdisplay();
        }

        uint64_t now = supervisor_ticks_ms64();
        uint64_t elapsed = now - start;
        uint64_t next_change;
        if (elapsed < blinks * blink_ms) {
            uint64_t phase = elapsed % blink_ms;
            if (phase < lit_ms) {
                if (!led_active) {
                    status_led_init();
                    new_status_color(color);
                    led_active = true;
                }
                next_change = lit_ms - phase;
            } else {
                if (led_active) {
                    new_status_color(0);
                    status_led_deinit();
                    led_active = false;
                }
                next_change = blink_ms - phase;
            }
        } else if (elapsed > blinks * blink_ms + dark_ms) {
            start = now;
            continue;
        } else {
            if (led_active) {
                new_status_color(0);
                status_led_deinit();
                led_active = false;
            }
            next_change = start + blinks * blink_ms + dark_ms - now;
        }
        // A pending reload is due before the LED may change next.
        int32_t reload_in = autoreload_ready_in_ms();
        if (reload_in >= 0 && (uint64_t)reload_in < next_change) {
            next_change = (uint64_t)reload_in;
        }
        if (epaper_ms != 0 && epaper_ms < next_change) {
            next_change = epaper_ms;
        }
        if (next_change > 0) {
            // Milliseconds to supervisor ticks (1/1024 s), rounding up.
            port_interrupt_after_ticks((uint32_t)((next_change * 1024 + 999) / 1000));
            serial_waiting_for_input(true);
            port_idle_until_interrupt();
        }
    }

    if (next_code_configuration != nullptr && (next_code_configuration->options & next_code_stickiness_situation) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    if (led_active) {
        new_status_color(0);
        status_led_deinit();
    }
    return skip_repl;
}

// The prompt pass; returns the prompt's exit code.
static int run_repl(safe_mode_t safe_mode) {
    filesystem_flush();
    start_vx(safe_mode);
    usb_hid_setup_devices();
    // Held off before repl.py and the prompt run, and resumed only after teardown, so that saving
    // a file does not end the session.
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    if (safe_mode == SAFE_MODE_NONE) {
        const char *const one[] = {"repl.py"};
        maybe_run_list(one, 1);
    }
    status_led_init();
    new_status_color(0x303030);
    status_led_deinit();
    int exit_code;
    if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
        supervisor_status_bar_suspend();
        exit_code = pyexec_raw_repl();
        supervisor_status_bar_resume();
    } else {
        _current_executing_filename = "REPL";
        supervisor_status_bar_update();
        exit_code = pyexec_friendly_repl();
        _current_executing_filename = nullptr;
        supervisor_status_bar_update();
    }
    // The sentinel keeps the traceback of the last program, which a visit to the prompt would
    // otherwise erase.
    cleanup_after_vm(VX_OBJ_SENTINEL);
    status_led_init();
    new_status_color(0);
    status_led_deinit();
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
    return exit_code;
}

int velorin_main() {
    set_safe_mode(port_init());

    reset_all_pins();
    port_heap_init();
    serial_early_init();
    serial_write(line_clear);
    supervisor_status_bar_init();
    if (port_run_requested()) {
        supervisor_status_bar_suspend();
    }

    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        set_safe_mode(SAFE_MODE_NO_VELORDISK);
    }
    if (get_safe_mode() == SAFE_MODE_NONE) {
        set_safe_mode(wait_for_safe_mode_reset());
    }
    reset_port();
    reset_board();
    board_init();
    common_hal_displayio_auto_primary_display();
    // What a display terminal will start with.
    supervisor_terminal_settings_load();
    serial_write(line_clear);

    supervisor_set_run_reason(RUN_REASON_STARTUP);
    if (get_safe_mode() == SAFE_MODE_NONE) {
        autoreload_enable();
    }
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);

    run_boot_py(get_safe_mode());

    supervisor_workflow_start();
    serial_init();
    supervisor_status_bar_request_update(true);

    int exit_code = RUN_RESULT_SYSTEM_EXIT;
    bool skip_repl = true;
    bool simulate_reset = true;
    for (;;) {
        if (exit_code & RUN_RESULT_EXIT_OR_RELOAD) {
            if (!simulate_reset) {
                serial_write("soft reboot\r\n");
            }
            simulate_reset = false;
            if (pyexec_mode_kind != PYEXEC_MODE_RAW_REPL) {
                skip_repl = run_code_py(get_safe_mode());
                if (skip_repl) {
                    continue;
                }
            }
        } else if (exit_code != 0) {
            vx_deinit();
            return exit_code & RUN_RESULT_EXIT_OR_RELOAD;
        }
        exit_code = run_repl(get_safe_mode());
        skip_repl = false;
    }
}

// The collector's roots beyond the stack and the interpreter state.
void gc_collect_extra_roots() {
    port_gc_collect();
    background_callback_gc_collect();
    usb_hid_gc_collect();
    displayio_gc_collect();
}
