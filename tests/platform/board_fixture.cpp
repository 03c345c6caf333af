// Board runs in child processes for the platform tests.
#include "board_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include "ports/zephyr/platform/boot.h"
#include "sim/board.h"
#include "sim/cpu.h"

namespace {

// Stays -1 in the test process. Only the forked child sets it, to the pipe's write end, before it
// installs the two hooks that write through it.
int g_out_fd = -1;

// At the end of the run the trace follows the log, after a marker line.
void dump_trace(int code) {
    (void)code;
    static char buf[1 << 20];
    size_t n = sim_trace_get(buf, sizeof buf);
    const char marker[] = "\n@@trace\n";
    // The count leaves out the terminating NUL, so exactly 9 bytes go out, the length run_board
    // skips to reach the trace.
    ssize_t w = write(g_out_fd, marker, sizeof marker - 1);
    w = write(g_out_fd, buf, n);
    (void)w;
}

void report_fatal(const char *what) {
    dprintf(g_out_fd, "FATAL: %s\n", what);
    // _exit skips the exit handlers and stdio buffers the child inherited from the test process.
    _exit(SIM_EXIT_FATAL);
}

}  // namespace

board_run_t run_board(int (*body)(), uint64_t seed, bool trace) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {-1, "pipe failed", ""};
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_out_fd = fds[1];
        sim_cpu_config_t config = {};
        config.virtual_clock = true;
        config.seed = seed;
        config.ns_per_point = 100;
#if defined(__SANITIZE_ADDRESS__)
        config.stack_scale = 8;
#else
        config.stack_scale = 1;
#endif
        sim_cpu_init(&config);
        sim_trace_enable(trace);
        sim_board_klog_to(fds[1]);
        sim_cpu_set_halt_hook(dump_trace);
        sim_cpu_set_fatal_hook(report_fatal);
        z_kernel_boot(body, true);
    }
    // While the parent holds its own copy of the write end, read never reports end of file and the
    // loop below would hang.
    close(fds[1]);
    std::string out;
    char buf[65536];
    ssize_t n;
    // Drain before waitpid: a child blocked on a full pipe could never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        out.append(buf, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    board_run_t r;
    // Death by signal maps above 128, so SIGABRT (6) gives 134.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Without a marker m is npos: the whole output becomes the log and the trace stays empty.
    size_t m = out.find("\n@@trace\n");
    r.klog = out.substr(0, m);
    if (m != std::string::npos) {
        r.trace = out.substr(m + 9);
    }
    return r;
}
