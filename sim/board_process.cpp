// The board process: attaches to the bench's link and boots the kernel,
// which runs the firmware's main on the main thread.
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

#include "ports/zephyr/platform/boot.h"
#include "sim/audio_tape.h"
#include "sim/bench.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/flash.h"
#include "sim/hw.h"
#include "sim/usb_board.h"

// The firmware's main (renamed at build time: the host owns `main`).
int z_app_main();

// Descriptors the bench hands over.
#define BOARD_FD_LINK 3
#define BOARD_FD_EVENT 4
#define BOARD_FD_KLOG 5
#define BOARD_FD_FLASH 6
#define BOARD_FD_NOTICE 7
#define BOARD_FD_HW 8
#define BOARD_FD_AUDIO 9
#define BOARD_FD_USB 10
#define BOARD_FD_USB_BELL 11

namespace {

void report_fatal(const char *what) {
    char line[256];
    int n = snprintf(line, sizeof line, "FATAL: %s\n", what);
    sim_board_klog(line, (size_t)n);
    _exit(SIM_EXIT_FATAL);
}

}  // namespace

void sim_board_process_main() {
    // The board does not outlive its bench.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) {
        _exit(SIM_EXIT_FATAL);
    }
    int klog = fcntl(BOARD_FD_KLOG, F_GETFD) >= 0 ? BOARD_FD_KLOG : -1;
    int notice = fcntl(BOARD_FD_NOTICE, F_GETFD) >= 0 ? BOARD_FD_NOTICE : -1;
    if (!sim_board_attach(BOARD_FD_LINK, BOARD_FD_EVENT, klog, notice)) {
        dprintf(2, "velorin: the board process needs its bench\n");
        _exit(2);
    }
    if (!sim_flash_attach(BOARD_FD_FLASH)) {
        dprintf(2, "velorin: the board process cannot map the flash image\n");
        _exit(2);
    }
    if (!sim_hw_board_attach(BOARD_FD_HW)) {
        dprintf(2, "velorin: the board process cannot map its hardware\n");
        _exit(2);
    }
    if (fcntl(BOARD_FD_AUDIO, F_GETFD) >= 0) {
        sim_audio_tape_attach(BOARD_FD_AUDIO);
    }
    sim_link_t *link = sim_link();
    sim_cpu_config_t config = {};
    config.virtual_clock = link->virtual_clock != 0;
    config.seed = link->seed;
    config.ns_per_point = 100;
#if defined(__SANITIZE_ADDRESS__)
    config.stack_scale = 8;
#else
    config.stack_scale = 1;
#endif
    sim_cpu_init(&config);
    // The USB cable, when the bench has one for this start.
    if (fcntl(BOARD_FD_USB, F_GETFD) >= 0 && !sim_usb_board_attach(BOARD_FD_USB, BOARD_FD_USB_BELL)) {
        dprintf(2, "velorin: the board process cannot map its USB cable\n");
        _exit(2);
    }
    sim_cpu_set_external(sim_board_poll);
    sim_board_install_idle_pacing();
    sim_cpu_set_fatal_hook(report_fatal);
    z_kernel_boot(z_app_main, false);
}
