// The bench process: power, resets, the board process, the terminal and the
// control socket.
#include "sim/bench.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "sim/attach_client.h"
#include "sim/audio_bench.h"
#include "sim/board.h"
#include "sim/drive_host.h"
#include "sim/flash.h"
#include "sim/hw_bench.h"
#include "sim/panel.h"
#include "sim/web.h"
#include "sim/usb_host.h"

namespace {

// Runs a simulated board as a child process and plays the hardware around it: power supply, reset
// line, BOOT button, input pins and console wire. One poll loop in sim_bench_main takes signals,
// terminal keys, console output and control connections in turn, and the handlers it calls change
// the state kept in g. Bench and board share a memory block that holds the no-init RAM and the
// link structure; ring_doorbell tells the board that something in it changed. The flash image must
// be opened before the link is set up, and signals must be blocked before the first board starts.
constexpr size_t FLASH_SIZE = SIM_FLASH_SIZE;
constexpr unsigned char ESCAPE_KEY = 0x1d;  // Ctrl-]

// The strings are kept as pointers and not copied, so they must stay valid for as long as the
// command is listed.
struct command_t {
    const char *name;
    const char *usage;
    sim_bench_command_fn fn;
};

struct bench_t {
    sim_bench_options_t opt;
    int link_fd = -1;
    sim_link_t *link = nullptr;
    uint8_t *noinit = nullptr;
    int event_fd = -1;
    int notice_fd = -1;  // rung by the board after it publishes an input wait
    int klog_fd = -1;
    int flash_fd = -1;
    int hw_fd = -1;
    int tape_fd = -1;  // the audio tape (sim/audio_tape.h)
    bool flash_inverted = false;
    int listen_fd = -1;
    int sig_fd = -1;
    pid_t child = -1;
    bool powered = false;
    bool quit = false;
    int exit_status = 0;
    bool escape = false;
    bool raw = false;
    termios saved_tio;
    int console_fd = -1;  // the board's console output (a pipe), when not a program run
    // Standard input that is no terminal is typed, not passed through: a line
    // (or a key at the wait after a program) each time the board has read
    // everything and waits for more.
    bool typist = false;
    std::string typed;        // read from standard input, not yet typed
    bool typed_eof = false;   // standard input has ended
    bool typist_hungry = false;  // the board waits and nothing is left to type
    uint32_t typed_waits = 0;    // the board's input wait last answered
    std::vector<int> clients;
    std::vector<std::string> client_buf;
    std::vector<bool> client_attached;  // the connection carries console bytes now
    // An attached connection whose input ended is closed once the board has
    // read everything it typed and waits for more input.
    struct console_end_t {
        bool typed = false;  // console bytes came from it
        bool ended = false;  // its input has ended
        uint32_t waits = 0;  // the board's input waits when it last typed
    };
    std::vector<console_end_t> client_end;
    // BOOT held through a reset (the safe-mode key) until the board waits
    // for input again.
    bool boot_held_for_reset = false;
    uint32_t boot_held_waits = 0;
};

bench_t g;
std::vector<command_t> g_commands;

struct watch_t {
    int fd;
    void (*fn)(void *);
    void *arg;
};
std::vector<watch_t> g_watches;
std::vector<void (*)(const char *, size_t)> g_console_taps;

void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Bench messages go to standard error, one per line, in the terminal's raw
// mode too.
void say(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // The three bytes held back are room for the longest line ending, \r\n, and its terminating
    // zero.
    int n = vsnprintf(buf, sizeof buf - 3, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    if ((size_t)n > sizeof buf - 3) {
        n = sizeof buf - 3;
    }
    // The lengths 3 and 2 count the terminating zero, which the strlen below needs. Raw mode turns
    // off the terminal's own newline translation, so the carriage return has to be sent
    // explicitly.
    memcpy(buf + n, g.raw ? "\r\n" : "\n", g.raw ? 3 : 2);
    ssize_t w = write(2, buf, strlen(buf));
    (void)w;
}

void ring_doorbell() {
    // The counter goes up before the eventfd is written, so a board woken by the descriptor finds
    // the new count already there.
    g.link->doorbell.fetch_add(1, std::memory_order_release);
    uint64_t one = 1;
    // The descriptor is non-blocking. The write can only be refused for a full counter, and a
    // counter that is not zero already leaves the descriptor readable, so the wake-up is not lost.
    ssize_t w = write(g.event_fd, &one, sizeof one);
    (void)w;
}

// Opens the flash image. A throwaway image is an anonymous file the kernel
// fills with zeros on demand, holding the chip's bytes inverted: a blank chip
// then costs nothing to create. A file image holds the bytes as they are; a
// missing one is created blank and a short one is extended blank.
bool open_flash() {
    if (g.opt.flash.empty()) {
        g.flash_inverted = true;
        g.flash_fd = memfd_create("velorin-flash", MFD_CLOEXEC);
        if (g.flash_fd < 0 || ftruncate(g.flash_fd, FLASH_SIZE) != 0) {
            say("velorin: cannot make a throwaway flash image: %s", strerror(errno));
            return false;
        }
        return true;
    }
    g.flash_fd = open(g.opt.flash.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (g.flash_fd < 0) {
        say("velorin: cannot open %s: %s", g.opt.flash.c_str(), strerror(errno));
        return false;
    }
    // One board per chip: the lock lives as long as this bench (and its board
    // processes, which share the descriptor).
    if (flock(g.flash_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            say("velorin: %s is in use by another board; power that one off first (Ctrl-] q, or velorin ctl "
                "quit) or give this one another --flash",
                g.opt.flash.c_str());
        } else {
            say("velorin: cannot lock %s: %s", g.opt.flash.c_str(), strerror(errno));
        }
        return false;
    }
    struct stat st;
    if (fstat(g.flash_fd, &st) != 0) {
        say("velorin: cannot read %s: %s", g.opt.flash.c_str(), strerror(errno));
        return false;
    }
    if ((size_t)st.st_size >= FLASH_SIZE) {
        return true;
    }
    std::vector<unsigned char> blank(1 << 20, 0xff);
    for (size_t off = (size_t)st.st_size; off < FLASH_SIZE;) {
        size_t n = blank.size() < FLASH_SIZE - off ? blank.size() : FLASH_SIZE - off;
        if (pwrite(g.flash_fd, blank.data(), n, (off_t)off) != (ssize_t)n) {
            say("velorin: cannot write %s: %s", g.opt.flash.c_str(), strerror(errno));
            return false;
        }
        off += n;
    }
    return true;
}

// A run's result as an exit status: sys.exit's value, 1 for an uncaught
// exception, 130 for an interrupt; -1 means the program could not be read.
int sim_probe_exit_status(int32_t rc) {
    // This test must come first: -1 has every bit set and would otherwise match the 0x100 test
    // below and return 255.
    if (rc == -1) {
        say("velorin: can't read %s", g.opt.program.c_str());
        return 2;
    }
    // The low byte is the program's own exit value: 0x103 gives 3.
    if (rc & 0x100) {
        return rc & 0xff;
    }
    if (rc & 0x800) {
        return 1;
    }
    return rc & 0xff;
}

bool setup_link() {
    size_t size = SIM_LINK_OFFSET + sizeof(sim_link_t);
    g.link_fd = memfd_create("velorin-link", 0);
    if (g.link_fd < 0 || ftruncate(g.link_fd, (off_t)size) != 0) {
        return false;
    }
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, g.link_fd, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    g.noinit = (uint8_t *)p;
    g.link = (sim_link_t *)((uint8_t *)p + SIM_LINK_OFFSET);
    g.link->magic = SIM_LINK_MAGIC;
    g.link->version = SIM_LINK_VERSION;
    g.link->virtual_clock = g.opt.virtual_clock;
    g.link->seed = g.opt.seed;
    g.link->run_mode = !g.opt.program.empty();
    g.link->alloc_fault = g.opt.alloc_fault;
    snprintf(g.link->program, sizeof g.link->program, "%s", g.opt.program.c_str());
    g.link->flash.inverted = g.flash_inverted;
    // The chip's identity: fixed per image name, so a board keeps its UID.
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : g.opt.flash) {
        h = (h ^ (uint8_t)c) * 0x100000001b3ull;
    }
    memcpy(g.link->device_id, &h, sizeof g.link->device_id);
    g.event_fd = eventfd(0, EFD_NONBLOCK);
    g.notice_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return g.event_fd >= 0 && g.notice_fd >= 0;
}

// Declared early because start_board has to empty the old pipe before it replaces it.
void drain_console();

// Starts a board process with the given reset cause.
void start_board(uint32_t cause) {
    g.link->reset_cause = cause;
    g.link->boots++;
    g.link->ram_full = g.link->ram_full_starts > 0;
    if (g.link->ram_full_starts > 0) {
        g.link->ram_full_starts--;
    }
    g.link->rx_tail.store(g.link->rx_head.load());
    // A program run has nothing plugged into the board's USB port.
    sim_usb_host_board_starting(g.opt.program.empty());
    // Outside a program run the console's output passes through the bench,
    // which shows it on the terminal and on attached control connections.
    int out[2] = {-1, -1};
    if (g.opt.program.empty()) {
        if (g.console_fd >= 0) {
            drain_console();
            close(g.console_fd);
            g.console_fd = -1;
        }
        if (pipe2(out, O_CLOEXEC) != 0) {
            out[0] = out[1] = -1;
        }
    }
    // The board process is spawned (no copy of this process's page tables
    // is made only to be dropped by the exec): its descriptors go to 3 to 11
    // by way of copies above 15, so that no move overwrites a descriptor
    // still to be moved.
    int fds[9] = {g.link_fd, g.event_fd, g.klog_fd, g.flash_fd, g.notice_fd, g.hw_fd, g.tape_fd,
                  sim_usb_host_link_fd(), sim_usb_host_bell_fd()};
    int moved[9];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out[1] >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    }
    for (int i = 0; i < 9; i++) {
        moved[i] = fds[i] >= 0 ? fcntl(fds[i], F_DUPFD_CLOEXEC, 16) : -1;
        if (moved[i] >= 0) {
            posix_spawn_file_actions_adddup2(&actions, moved[i], 3 + i);
        } else {
            posix_spawn_file_actions_addclose(&actions, 3 + i);
        }
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    char arg0[] = "velorin";
    char arg1[] = "--board-child";
    char *argv[] = {arg0, arg1, nullptr};
    // The program's own path rather than /proc/self/exe, so that a board
    // run under a profiler (valgrind --trace-children) is profiled too.
    char self[4096];
    ssize_t self_len = readlink("/proc/self/exe", self, sizeof self - 1);
    self[self_len > 0 ? self_len : 0] = 0;
    pid_t pid = -1;
    if ((self_len <= 0 || posix_spawn(&pid, self, &actions, &attr, argv, environ) != 0) &&
        posix_spawn(&pid, "/proc/self/exe", &actions, &attr, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : moved) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (out[1] >= 0) {
        close(out[1]);
        // Not blocking: the loop may hold a readiness it saw for the pipe
        // this one replaced.
        fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
        g.console_fd = out[0];
        fcntl(g.console_fd, F_SETFL, O_NONBLOCK);
    }
    g.child = pid;
    g.powered = true;
}

// Stops the board process at once (power loss or the reset line).
void kill_board() {
    if (g.child > 0) {
        kill(g.child, SIGKILL);
        int st;
        waitpid(g.child, &st, 0);
        g.child = -1;
        sim_usb_host_board_stopped();
    }
}

// Also works with no board running: kill_board then does nothing and the RAM is cleared once more.
void power_off() {
    kill_board();
    g.powered = false;
    // The RAM loses its contents.
    memset(g.noinit, 0, SIM_NOINIT_SIZE);
}

// Does nothing when the power is already on. The boot count restarts here, so the first start
// after power-on counts as 1 and each reset adds one.
void power_on() {
    if (!g.powered) {
        memset(g.noinit, 0, SIM_NOINIT_SIZE);
        g.link->boots = 0;
        start_board(SIM_RESET_POWER_ON);
    }
}

// Unlike a power cycle, this leaves the no-init RAM and the boot count alone, which is what lets a
// program find its saved word after a reset.
void reset_board(uint32_t cause) {
    kill_board();
    start_board(cause);
}

void on_board_exit(int status) {
    g.child = -1;
    sim_usb_host_board_stopped();
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        switch (code) {
            case SIM_EXIT_REBOOT:
                start_board(SIM_RESET_SOFTWARE);
                return;
            case SIM_EXIT_PROBE:
                g.powered = false;
                if (!g.opt.program.empty()) {
                    g.exit_status = sim_probe_exit_status(g.link->probe_status);
                    if (g.opt.stats) {
                        say("velorin: peak heap %u bytes", g.link->probe_heap_peak);
                        say("velorin: python heap %u bytes at most, live data %u bytes at most after a collection",
                            g.link->probe_python_heap_peak, g.link->probe_live_peak);
                        std::string audio = sim_audio_bench_summary();
                        if (!audio.empty()) {
                            say("velorin: audio %s", audio.substr(0, audio.size() - 1).c_str());
                        }
                    }
                    g.quit = true;
                }
                return;
            case SIM_EXIT_POWER_LOST:
                // The injected power loss: the board stays off until powered on.
                power_off();
                say("velorin: power lost (flash fault)");
                // A piped session ends with its board's power.
                if (!g.opt.program.empty() || g.typist) {
                    g.exit_status = 1;
                    g.quit = true;
                }
                return;
            case SIM_EXIT_HANG:
                say("velorin: the board hung: every thread waits and nothing can wake one");
                break;
            case SIM_EXIT_FATAL:
                say("velorin: the board halted after a fault (the kernel log says which)");
                break;
            default:
                say("velorin: the board process ended with status %d", code);
                break;
        }
    } else if (WIFSIGNALED(status)) {
        say("velorin: the board process died of signal %d", WTERMSIG(status));
    }
    g.powered = false;
    g.exit_status = 1;
    if (!g.opt.terminal || !g.opt.program.empty() || g.typist) {
        g.quit = true;
    } else {
        say("velorin: board off; Ctrl-] p powers it on, Ctrl-] q quits");
    }
}

void console_input(const uint8_t *data, size_t n) {
    // The console is the board's USB serial port; a program run's is the
    // debug probe's.
    if (g.opt.program.empty()) {
        sim_usb_host_console_input(data, n);
        return;
    }
    uint32_t head = g.link->rx_head.load();
    for (size_t i = 0; i < n; i++) {
        if (head - g.link->rx_tail.load() >= SIM_RX_SIZE) {
            break;  // the board is not reading: the byte is lost, as on a UART
        }
        g.link->rx[head % SIM_RX_SIZE] = data[i];
        head++;
    }
    g.link->rx_head.store(head, std::memory_order_release);
    ring_doorbell();
}

// Whether the board's last published input wait came after it had taken
// everything typed: on the USB console or, in a program run, the probe's.
bool console_all_read() {
    uint32_t tail = g.link->input_wait_tail.load();
    if (g.opt.program.empty()) {
        return sim_usb_host_console_settled(tail);
    }
    return tail == g.link->rx_head.load();
}

// The next step of typed input, when the board waits for input and has
// taken every byte typed so far (a wait published before it took them is
// stale: the board publishes another once it is done with them). At a key
// wait the typist presses Enter to reach the prompt; at a line wait it types
// the next line. Past the end of the input a program run gets Ctrl-D (end of
// input for input()) and a session at the prompt powers off.
void typist_step() {
    if (!g.typist || !g.powered) {
        return;
    }
    uint32_t waits = g.link->input_waits.load(std::memory_order_acquire);
    if (waits == g.typed_waits || !console_all_read()) {
        return;
    }
    uint32_t kind = g.link->input_wait_kind.load();
    g.typist_hungry = false;
    if (g.typed.empty()) {
        if (!g.typed_eof) {
            g.typist_hungry = true;
            return;
        }
        g.typed_waits = waits;
        if (!g.opt.program.empty()) {
            console_input((const uint8_t *)"\x04", 1);
        } else {
            power_off();
            g.quit = true;
        }
        return;
    }
    g.typed_waits = waits;
    if (kind == SIM_WAIT_KEY) {
        console_input((const uint8_t *)"\r", 1);
        return;
    }
    // One line with its line end (CR LF counts as one), at most what the
    // board's receive buffer surely holds.
    size_t n = 0;
    while (n < g.typed.size() && n < 256 && g.typed[n] != '\r' && g.typed[n] != '\n') {
        n++;
    }
    if (n < g.typed.size() && n < 256) {
        n++;
        if (g.typed[n - 1] == '\r' && n < g.typed.size() && g.typed[n] == '\n') {
            n++;
        }
    }
    console_input((const uint8_t *)g.typed.data(), n);
    g.typed.erase(0, n);
}

// Standard input for the typist: read only while the board waits for it, so
// that a program that never reads leaves it alone.
void typist_read() {
    uint8_t buf[4096];
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (n <= 0) {
        g.typed_eof = true;
    } else {
        g.typed.append((const char *)buf, (size_t)n);
    }
    g.typist_hungry = false;
    typist_step();
}

// The button stays down for 100 ms, and the bench handles nothing else during that time. Both
// edges ring the doorbell.
void tap_boot_button() {
    g.link->boot_button.store(1);
    ring_doorbell();
    usleep(100000);
    g.link->boot_button.store(0);
    ring_doorbell();
}

// Resets with BOOT held through the start-up window, which starts the board
// in safe mode; BOOT is let go once the board waits for input.
void reset_holding_boot() {
    g.link->boot_button.store(1);
    g.boot_held_for_reset = true;
    g.boot_held_waits = g.link->input_waits.load();
    reset_board(SIM_RESET_PIN);
    ring_doorbell();
}

void release_held_boot() {
    if (g.boot_held_for_reset && (!g.powered || g.link->input_waits.load() != g.boot_held_waits)) {
        g.boot_held_for_reset = false;
        g.link->boot_button.store(0);
        ring_doorbell();
    }
}

void print_keys() {
    say("velorin keys: Ctrl-] then q: power off and quit; r: reset; s: reset into safe mode (BOOT held); "
        "p: power cycle; b: tap BOOT; Ctrl-]: send Ctrl-]; ?: this help");
}

// Keys from the terminal: everything goes to the board except the escape
// key and the key after it.
void terminal_input(const uint8_t *data, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; i++) {
        uint8_t c = data[i];
        if (g.escape) {
            g.escape = false;
            switch (c) {
                case 'q':
                case 'Q':
                    power_off();
                    g.quit = true;
                    return;
                case 'r':
                case 'R':
                    say("velorin: reset");
                    reset_board(SIM_RESET_PIN);
                    break;
                case 'p':
                case 'P':
                    say("velorin: power cycle");
                    power_off();
                    power_on();
                    break;
                case 'b':
                case 'B':
                    tap_boot_button();
                    break;
                case 's':
                case 'S':
                    say("velorin: reset with BOOT held (safe mode)");
                    reset_holding_boot();
                    break;
                case ESCAPE_KEY:
                    out.push_back(c);
                    break;
                default:
                    print_keys();
                    break;
            }
            continue;
        }
        if (c == ESCAPE_KEY) {
            g.escape = true;
            continue;
        }
        out.push_back(c);
    }
    if (!out.empty() && g.powered) {
        console_input(out.data(), out.size());
    }
}

// Does nothing when standard input is not a terminal. In raw mode Ctrl-C arrives as a byte for the
// board and not as a signal to the bench.
void terminal_raw(bool on) {
    if (!isatty(0)) {
        return;
    }
    if (on) {
        if (tcgetattr(0, &g.saved_tio) != 0) {
            return;
        }
        termios t = g.saved_tio;
        cfmakeraw(&t);
        tcsetattr(0, TCSANOW, &t);
        g.raw = true;
    } else if (g.raw) {
        tcsetattr(0, TCSANOW, &g.saved_tio);
        g.raw = false;
    }
}

// ---- Control commands ---------------------------------------------------------

bool parse_u32(const std::string &s, uint32_t *out) {
    char *end;
    errno = 0;
    // Base 0 accepts 0x hexadecimal and leading-zero octal: 0x10 is 16 and 010 is 8. The checks
    // below refuse empty text, trailing characters and values above 32 bits.
    unsigned long v = strtoul(s.c_str(), &end, 0);
    if (s.empty() || *end != 0 || errno != 0 || v > 0xffffffffu) {
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

bool cmd_status(const std::string *, int, std::string *reply) {
    char buf[256];
    snprintf(buf, sizeof buf, "power %s\nboots %u\nreset-cause 0x%x\nclock %s\n", g.powered ? "on" : "off",
             g.link->boots, g.link->reset_cause, g.opt.virtual_clock ? "virtual" : "real");
    *reply = buf;
    return true;
}

bool cmd_power(const std::string *w, int n, std::string *reply) {
    if (n == 2 && w[1] == "on") {
        power_on();
    } else if (n == 2 && w[1] == "off") {
        power_off();
    } else if (n == 2 && w[1] == "cycle") {
        power_off();
        power_on();
    } else {
        *reply = "usage: power on|off|cycle";
        return false;
    }
    return true;
}

bool cmd_reset(const std::string *w, int n, std::string *reply) {
    if (!g.powered) {
        *reply = "the board is off";
        return false;
    }
    if (n == 2 && w[1] == "boot") {
        reset_holding_boot();
        return true;
    }
    if (n != 1) {
        *reply = "usage: reset [boot]";
        return false;
    }
    reset_board(SIM_RESET_PIN);
    return true;
}

bool cmd_boot(const std::string *w, int n, std::string *reply) {
    if (n == 2 && w[1] == "press") {
        g.link->boot_button.store(1);
    } else if (n == 2 && w[1] == "release") {
        g.link->boot_button.store(0);
    } else if (n == 2 && w[1] == "tap") {
        tap_boot_button();
        // The tap has already rung the doorbell for both edges, so it skips the call below.
        return true;
    } else {
        *reply = "usage: boot press|release|tap";
        return false;
    }
    ring_doorbell();
    return true;
}

// The link keeps a running count and a ring of the latest SIM_LED_EVENTS changes. With five more
// than that recorded, first is 5 and the five oldest are left out.
bool cmd_led(const std::string *, int, std::string *reply) {
    uint32_t count = g.link->led_count.load(std::memory_order_acquire);
    uint32_t first = count > SIM_LED_EVENTS ? count - SIM_LED_EVENTS : 0;
    char line[96];
    for (uint32_t i = first; i < count; i++) {
        const sim_led_event_t &e = g.link->led[i % SIM_LED_EVENTS];
        snprintf(line, sizeof line, "%u %llu 0x%06x\n", e.boot, (unsigned long long)e.t_ns, e.color);
        *reply += line;
    }
    return true;
}

// Works on the first word of the no-init RAM. A value written here survives resets but not
// power_off or power_on, since both clear that memory; to preset it, write it while the board is
// on and then reset.
bool cmd_saved_word(const std::string *w, int n, std::string *reply) {
    uint32_t *word = (uint32_t *)g.noinit;
    if (n == 1) {
        char buf[32];
        snprintf(buf, sizeof buf, "0x%08x\n", *word);
        *reply = buf;
        return true;
    }
    uint32_t v;
    if (n != 2 || !parse_u32(w[1], &v)) {
        *reply = "usage: saved-word [VALUE]";
        return false;
    }
    *word = v;
    return true;
}

// Console input: the words joined by spaces, with \r, \n, \t, \\ and \xNN.
bool cmd_console(const std::string *w, int n, std::string *reply) {
    std::string text;
    for (int i = 1; i < n; i++) {
        if (i > 1) {
            // run_command has already split the line at blanks, so a run of several spaces arrives
            // as one. Write \x20 for spaces that must be kept.
            text += ' ';
        }
        text += w[i];
    }
    std::string bytes;
    for (size_t i = 0; i < text.size(); i++) {
        // A backslash at the very end has nothing to escape and is typed as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
            continue;
        }
        char e = text[++i];
        if (e == 'r') {
            bytes += '\r';
        } else if (e == 'n') {
            bytes += '\n';
        } else if (e == 't') {
            bytes += '\t';
        } else if (e == 'x' && i + 2 < text.size() + 0 && i + 2 <= text.size() - 1) {
            // i stands on the x: for \x41 this takes "41", adds the byte 0x41 and moves i to the
            // last digit. With fewer than two characters left, the x is typed as an ordinary
            // character instead.
            bytes += (char)strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else {
            bytes += e;
        }
    }
    if (!g.powered) {
        *reply = "the board is off";
        return false;
    }
    console_input((const uint8_t *)bytes.data(), bytes.size());
    return true;
}

// Faults: the reset a failing supply or watchdog would cause, a hard fault
// of the processor, RAM too full for the Python heap.
bool cmd_fault(const std::string *w, int n, std::string *reply) {
    uint32_t starts = 1;
    if (n == 2 && w[1] == "power-loss") {
        power_off();
    } else if (n == 2 && w[1] == "brownout") {
        reset_board(SIM_RESET_BROWNOUT);
    } else if (n == 2 && w[1] == "watchdog") {
        reset_board(SIM_RESET_WATCHDOG);
    } else if (n == 2 && w[1] == "hard-fault") {
        if (!g.powered) {
            *reply = "the board is off";
            return false;
        }
        g.link->fault_requests.fetch_add(1);
        ring_doorbell();
    } else if ((n == 2 || n == 3) && w[1] == "ram-full" && (n == 2 || (parse_u32(w[2], &starts) && starts > 0))) {
        g.link->ram_full_starts = starts;
    } else {
        *reply = "usage: fault power-loss|brownout|watchdog|hard-fault | fault ram-full [STARTS]";
        return false;
    }
    return true;
}

bool cmd_advance(const std::string *w, int n, std::string *reply) {
    uint32_t ms;
    if (n != 2 || !parse_u32(w[1], &ms)) {
        *reply = "usage: advance MS";
        return false;
    }
    g.link->advance_ns.store((uint64_t)ms * 1000000u);
    g.link->advance_seq.fetch_add(1, std::memory_order_release);
    ring_doorbell();
    return true;
}

bool parse_fault_kind(const std::string &w, uint32_t *kind) {
    if (w == "read") {
        *kind = SIM_FLASH_FAULT_READ;
    } else if (w == "program") {
        *kind = SIM_FLASH_FAULT_PROGRAM;
    } else if (w == "erase") {
        *kind = SIM_FLASH_FAULT_ERASE;
    } else {
        return false;
    }
    return true;
}

// The flash chip: statistics, strict mode and injected faults.
bool cmd_flash(const std::string *w, int n, std::string *reply) {
    sim_flash_link_t &f = g.link->flash;
    char buf[512];
    if (n == 2 && w[1] == "stats") {
        snprintf(buf, sizeof buf,
                 "reads %u\nread-bytes %u\nprograms %u\nprogram-bytes %u\nerases %u\nconflicts %u\n"
                 "failed %u\npower-loss-after %u\nstrict %s\n",
                 f.reads.load(), f.read_bytes.load(), f.programs.load(), f.program_bytes.load(), f.erases.load(),
                 f.conflicts.load(), f.failed.load(), f.power_loss_after.load(), f.strict ? "on" : "off");
        *reply = buf;
        return true;
    }
    if (n == 3 && w[1] == "strict" && (w[2] == "on" || w[2] == "off")) {
        f.strict = w[2] == "on";
        return true;
    }
    uint32_t v;
    if (n == 3 && w[1] == "power-loss") {
        if (w[2] == "off") {
            f.power_loss_after.store(0);
            return true;
        }
        // Zero is refused here because a stored 0 means the power-loss fault is off.
        if (parse_u32(w[2], &v) && v > 0) {
            f.power_loss_after.store(v);
            return true;
        }
    }
    if (n == 3 && w[1] == "fail" && w[2] == "clear") {
        f.fault_count.store(0);
        return true;
    }
    // Without LEN the fault covers one byte.
    uint32_t kind, addr, len = 1;
    if ((n == 4 || n == 5) && w[1] == "fail" && parse_fault_kind(w[2], &kind) && parse_u32(w[3], &addr) &&
        (n == 4 || parse_u32(w[4], &len)) && len > 0 && addr < SIM_FLASH_SIZE) {
        uint32_t k = f.fault_count.load();
        if (k >= SIM_FLASH_MAX_FAULTS) {
            *reply = "too many flash faults (flash fail clear)";
            return false;
        }
        // A fault is stored as kind, start and end, with the end not included. Clamping by
        // comparison avoids overflow in addr + len: a start 16 bytes before the end of the chip
        // with LEN 0x100 ends at SIM_FLASH_SIZE.
        f.faults[k] = {kind, addr, len > SIM_FLASH_SIZE - addr ? SIM_FLASH_SIZE : addr + len};
        // The count goes up after the entry is filled in, so an entry is not counted before it is
        // complete.
        f.fault_count.store(k + 1);
        return true;
    }
    *reply = "usage: flash stats | strict on|off | power-loss N|off | fail read|program|erase ADDR [LEN] | "
             "fail clear";
    return false;
}

// Handled by the connection itself (client_readable); listed for help.
bool cmd_attach(const std::string *, int, std::string *reply) {
    *reply = "attach must be the whole line";
    return false;
}

bool cmd_quit(const std::string *, int, std::string *) {
    power_off();
    g.quit = true;
    return true;
}

bool cmd_help(const std::string *, int, std::string *reply) {
    for (const command_t &c : g_commands) {
        *reply += c.usage;
        *reply += '\n';
    }
    return true;
}

void register_builtin_commands() {
    if (!g_commands.empty()) {
        return;
    }
    sim_bench_add_command("status", "status: power, starts since power-on, last reset cause, clock", cmd_status);
    sim_bench_add_command("power", "power on|off|cycle", cmd_power);
    sim_bench_add_command("reset",
                          "reset [boot]: press the reset button (warm reset); with boot, BOOT is held through the "
                          "start-up window (safe mode) and let go once the board waits for input",
                          cmd_reset);
    sim_bench_add_command("boot", "boot press|release|tap: the BOOT button", cmd_boot);
    sim_bench_add_command("led", "led: the status LED timeline (start, time in ns, colour)", cmd_led);
    sim_bench_add_command("saved-word", "saved-word [VALUE]: read or write the no-init word", cmd_saved_word);
    sim_bench_add_command("console", "console TEXT: type TEXT on the console (\\r \\n \\xNN)", cmd_console);
    sim_bench_add_command("attach", "attach: from now on this connection is the console, both ways (from velorin ctl: this "
                          "terminal, until Ctrl-] q detaches it)", cmd_attach);
    sim_bench_add_command("fault",
                          "fault power-loss|brownout|watchdog|hard-fault | fault ram-full [STARTS] (no free RAM "
                          "block of 1 KiB for the next STARTS starts, default 1)",
                          cmd_fault);
    sim_bench_add_command("advance",
                          "advance MS: a board on the virtual clock that waits for input runs MS ms ahead at once "
                          "(it otherwise keeps to real time while it waits)",
                          cmd_advance);
    sim_bench_add_command("flash",
                          "flash stats | strict on|off | power-loss N|off (after N erase/program operations) | "
                          "fail read|program|erase ADDR [LEN] | fail clear",
                          cmd_flash);
    sim_hw_bench_commands();
    sim_panel_bench_commands();
    sim_usb_host_register_commands();
    sim_drive_host_register();
    sim_bench_add_command("quit", "quit: power off and end the bench", cmd_quit);
    sim_bench_add_command("help", "help: this list", cmd_help);
}

// One command line: "ok" or "error: ..." then the body, then an empty line.
std::string run_command(const std::string &line) {
    // The command name is words[0], so handlers see their first argument as w[1] and n counts the
    // name too.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            i++;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') {
            j++;
        }
        if (j > i) {
            words.push_back(line.substr(i, j - i));
        }
        i = j;
    }
    if (words.empty()) {
        return "error: empty command\n\n";
    }
    for (const command_t &c : g_commands) {
        if (words[0] == c.name) {
            std::string body;
            bool ok = c.fn(words.data(), (int)words.size(), &body);
            // On failure the body is the reason, a single text without a newline of its own.
            if (!ok) {
                return "error: " + body + "\n\n";
            }
            // The empty line is how sim_bench_client finds the end of a reply, so a body must not
            // contain one itself. A body "0x0000002a" goes out as "ok", the value and then the
            // empty line.
            if (!body.empty() && body.back() != '\n') {
                body += '\n';
            }
            return "ok\n" + body + "\n";
        }
    }
    return "error: unknown command " + words[0] + " (try help)\n\n";
}

bool open_control() {
    if (g.opt.control.empty()) {
        return true;
    }
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (g.opt.control.size() >= sizeof addr.sun_path) {
        say("velorin: control socket path too long: %s", g.opt.control.c_str());
        return false;
    }
    strcpy(addr.sun_path, g.opt.control.c_str());
    // A socket some other bench still answers on stays that bench's.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool taken = probe >= 0 && connect(probe, (sockaddr *)&addr, sizeof addr) == 0;
    if (probe >= 0) {
        close(probe);
    }
    if (taken) {
        say("velorin: another board answers on %s; give this one another --control", g.opt.control.c_str());
        return false;
    }
    // The socket is bound and listening under a name of its own and then
    // renamed into place: a client that sees the name can connect at once
    // (between bind and listen a connection would be refused).
    std::string staging = g.opt.control + "." + std::to_string(getpid());
    sockaddr_un staged = addr;
    bool short_enough = staging.size() < sizeof staged.sun_path;
    if (short_enough) {
        strcpy(staged.sun_path, staging.c_str());
        unlink(staged.sun_path);
    } else {
        unlink(addr.sun_path);
    }
    g.listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (g.listen_fd < 0 || bind(g.listen_fd, (sockaddr *)&staged, sizeof staged) != 0 || listen(g.listen_fd, 8) != 0 ||
        (short_enough && rename(staged.sun_path, addr.sun_path) != 0)) {
        say("velorin: cannot open control socket %s: %s", g.opt.control.c_str(), strerror(errno));
        if (short_enough) {
            unlink(staged.sun_path);
        }
        return false;
    }
    return true;
}

// Continues after partial writes and interrupted calls. On any other error it gives up without
// telling the caller; a closed connection is noticed later, when it is read.
void write_all(int fd, const void *data, size_t n) {
    const char *p = (const char *)data;
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        p += w;
        n -= (size_t)w;
    }
}

// Only marks the slot. Removing it here would shift the indexes that the poll loop and
// console_readable are still counting through; the loop removes it at the end of its round.
void drop_client(size_t k) {
    close(g.clients[k]);
    g.clients[k] = -1;
}

// The board wrote to its console: the terminal (or our standard output when
// there is none) and every attached connection see the same bytes.
void console_out(const char *buf, size_t n) {
    write_all(1, buf, n);
    for (auto tap : g_console_taps) {
        tap(buf, n);
    }
    for (size_t k = 0; k < g.clients.size(); k++) {
        if (g.clients[k] >= 0 && g.client_attached[k]) {
            if (send(g.clients[k], buf, n, MSG_NOSIGNAL) != (ssize_t)n) {
                drop_client(k);
            }
        }
    }
}

void console_readable() {
    char buf[4096];
    ssize_t n = read(g.console_fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;  // already drained
    }
    if (n <= 0) {
        close(g.console_fd);
        g.console_fd = -1;
        return;
    }
    console_out(buf, (size_t)n);
}

void kernel_log_line(const char *line) {
    if (g.klog_fd >= 0) {
        write_all(g.klog_fd, line, strlen(line));
    }
}

// Whether the board's process still runs. A process that has ended but is
// not reaped yet (the main loop reaps it and handles its exit) counts as
// stopped, so that the host does not wait for a board that lost its power
// in the middle of an exchange.
bool board_running() {
    if (g.child <= 0) {
        return false;
    }
    siginfo_t si = {};
    return !(waitid(P_PID, (id_t)g.child, &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == g.child);
}

// What the last board process wrote before it ended.
void drain_console() {
    // With a timeout of 0 this takes what is already in the pipe and never waits. Bytes in a pipe
    // stay readable after the writer has died.
    pollfd p = {g.console_fd, POLLIN, 0};
    while (g.console_fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        console_readable();
    }
}

bool is_attach(const std::string &line) {
    std::string t = line;
    // A trailing carriage return or space is forgiven. Anything else on the line makes it an
    // ordinary command, which ends in cmd_attach's error.
    while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) {
        t.pop_back();
    }
    return t == "attach";
}

// Closes the attached connections whose input ended, once the board has read
// what they typed and waited for input since (or at once if they typed
// nothing), so that a piped `ctl attach` sees the answers to what it sent.
void attached_input_ended() {
    // What the board printed before it waited goes out first.
    if (g.console_fd >= 0) {
        drain_console();
    }
    uint32_t waits = g.link->input_waits.load(std::memory_order_acquire);
    bool read_all = console_all_read();
    for (size_t k = 0; k < g.clients.size(); k++) {
        const bench_t::console_end_t &e = g.client_end[k];
        if (g.clients[k] >= 0 && e.ended && (!e.typed || !g.powered || (read_all && waits != e.waits))) {
            drop_client(k);
        }
    }
}

// Bytes from a control connection: command lines, or console input once the
// connection has attached to the console.
void client_readable(size_t k) {
    char buf[1024];
    ssize_t n = read(g.clients[k], buf, sizeof buf);
    if (n == 0 && g.client_attached[k] && !g.client_end[k].ended) {
        g.client_end[k].ended = true;
        attached_input_ended();
        return;
    }
    if (n <= 0) {
        drop_client(k);
        return;
    }
    if (g.client_attached[k]) {
        if (g.powered) {
            // The waits are counted before the bytes go in: the board may
            // read them and wait again before this process looks.
            g.client_end[k].waits = g.link->input_waits.load();
            console_input((const uint8_t *)buf, (size_t)n);
            g.client_end[k].typed = true;
        }
        return;
    }
    g.client_buf[k].append(buf, (size_t)n);
    size_t nl;
    while ((nl = g.client_buf[k].find('\n')) != std::string::npos) {
        std::string line = g.client_buf[k].substr(0, nl);
        g.client_buf[k].erase(0, nl + 1);
        if (is_attach(line)) {
            if (!g.powered) {
                write_all(g.clients[k], "error: the board is off\n\n", 26);
                continue;
            }
            write_all(g.clients[k], "ok\n\n", 4);
            g.client_attached[k] = true;
            if (!g.client_buf[k].empty()) {
                g.client_end[k].waits = g.link->input_waits.load();
                console_input((const uint8_t *)g.client_buf[k].data(), g.client_buf[k].size());
                g.client_buf[k].clear();
                g.client_end[k].typed = true;
            }
            return;
        }
        std::string reply = run_command(line);
        write_all(g.clients[k], reply.data(), reply.size());
    }
}

}  // namespace

void sim_bench_ring_doorbell() {
    ring_doorbell();
}

sim_link_t *sim_bench_link() {
    return g.link;
}

// run_command takes the first command with a matching name, so a later one with the same name is
// listed by help but never run.
void sim_bench_add_command(const char *name, const char *usage, sim_bench_command_fn fn) {
    g_commands.push_back({name, usage, fn});
}

void sim_bench_watch_fd(int fd, void (*fn)(void *arg), void *arg) {
    g_watches.push_back({fd, fn, arg});
}

void sim_bench_console_tap(void (*fn)(const char *data, size_t len)) {
    g_console_taps.push_back(fn);
}

bool sim_bench_run(const std::string &line, std::string *reply) {
    std::string r = run_command(line);
    bool ok = r.compare(0, 3, "ok\n") == 0;
    *reply = ok ? r.substr(3) : r.compare(0, 7, "error: ") == 0 ? r.substr(7) : r;
    while (!reply->empty() && reply->back() == '\n') {
        reply->pop_back();
    }
    return ok;
}

bool sim_bench_type(const uint8_t *data, size_t len) {
    if (!g.powered) {
        return false;
    }
    console_input(data, len);
    return true;
}

bool sim_bench_powered() {
    return g.powered;
}

int sim_bench_main(const sim_bench_options_t &options) {
    g.opt = options;
    register_builtin_commands();
    g.tape_fd = sim_audio_bench_init();
    if (!open_flash()) {
        return 1;
    }
    if (!setup_link()) {
        say("velorin: cannot set up the bench: %s", strerror(errno));
        return 1;
    }
    g.hw_fd = sim_hw_bench_setup(g.opt);
    if (g.hw_fd < 0) {
        if (g.hw_fd == -1) {
            say("velorin: cannot set up the board's hardware: %s", strerror(errno));
        }
        return 2;
    }
    if (!g.opt.kernel_log.empty()) {
        g.klog_fd = open(g.opt.kernel_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (g.klog_fd < 0) {
            say("velorin: %s: %s", g.opt.kernel_log.c_str(), strerror(errno));
            return 1;
        }
    }
    if (!open_control()) {
        return 1;
    }
    sim_usb_host_hooks_t usb = {ring_doorbell, console_out, kernel_log_line, board_running, g.opt.virtual_clock};
    if (!sim_usb_host_init(usb)) {
        say("velorin: cannot set up the USB host: %s", strerror(errno));
        return 1;
    }
    if (g.opt.web_port >= 0 && !sim_web_start(g.opt)) {
        return 1;
    }
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGCHLD);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    g.sig_fd = signalfd(-1, &mask, SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);

    bool terminal = g.opt.terminal && g.opt.program.empty();
    g.typist = !g.opt.program.empty() || (terminal && !isatty(0));
    if (g.typist) {
        terminal = false;
    }
    if (terminal) {
        terminal_raw(true);
        say("velorin: board on. Ctrl-] q powers it off, Ctrl-] ? lists the other keys.");
    }
    g.link->flash.power_loss_after.store(g.opt.flash_power_loss);
    g.link->flash.torn_seed.store(g.opt.flash_torn_seed);
    g.link->flash.no_journal = g.opt.flash_no_journal;
    power_on();

    bool stdin_open = true;
    while (!g.quit) {
        std::vector<pollfd> fds;
        fds.push_back({g.sig_fd, POLLIN, 0});
        if ((terminal && stdin_open) || (g.typist && g.typist_hungry)) {
            fds.push_back({0, POLLIN, 0});
        }
        fds.push_back({g.notice_fd, POLLIN, 0});
        if (g.listen_fd >= 0) {
            fds.push_back({g.listen_fd, POLLIN, 0});
        }
        if (g.console_fd >= 0) {
            fds.push_back({g.console_fd, POLLIN, 0});
        }
        size_t first_watch = fds.size();
        for (const watch_t &w : g_watches) {
            fds.push_back({w.fd, POLLIN, 0});
        }
        size_t first_usb = fds.size();
        sim_usb_host_pollfds(&fds);
        size_t first_client = fds.size();
        for (size_t k = 0; k < g.clients.size(); k++) {
            int c = g.clients[k];
            fds.push_back({c, (short)(c >= 0 && !g.client_end[k].ended ? POLLIN : 0), 0});
        }
        if (poll(fds.data(), fds.size(), sim_usb_host_timeout_ms()) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (size_t i = 0; i < first_watch; i++) {
            const pollfd &p = fds[i];
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            if (p.fd == g.sig_fd) {
                signalfd_siginfo si;
                if (read(g.sig_fd, &si, sizeof si) != sizeof si) {
                    continue;
                }
                if (si.ssi_signo == SIGCHLD) {
                    int st;
                    pid_t pid;
                    while ((pid = waitpid(-1, &st, WNOHANG)) > 0) {
                        if (pid == g.child) {
                            on_board_exit(st);
                        }
                    }
                } else {
                    power_off();
                    g.quit = true;
                    g.exit_status = 128 + (int)si.ssi_signo;
                }
            } else if (p.fd == g.notice_fd) {
                uint64_t v;
                ssize_t r = read(g.notice_fd, &v, sizeof v);
                (void)r;
                typist_step();
                attached_input_ended();
                release_held_boot();
            } else if (p.fd == 0 && g.typist) {
                typist_read();
            } else if (p.fd == 0 && terminal) {
                uint8_t buf[256];
                ssize_t n = read(0, buf, sizeof buf);
                if (n <= 0) {
                    // The terminal went away: the board loses power with it.
                    stdin_open = false;
                    power_off();
                    g.quit = true;
                } else {
                    terminal_input(buf, (size_t)n);
                }
            } else if (p.fd == g.console_fd && g.console_fd >= 0) {
                console_readable();
            } else if (p.fd == g.listen_fd) {
                int c = accept4(g.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    g.clients.push_back(c);
                    g.client_buf.emplace_back();
                    g.client_attached.push_back(false);
                    g.client_end.emplace_back();
                }
            }
        }
        for (size_t i = first_usb; i < first_client; i++) {
            sim_usb_host_ready(fds[i]);
        }
        sim_usb_host_pump();
        // Subsystems' descriptors (after the loop above, like the control
        // connections: what they do may replace the console's pipe).
        for (size_t i = first_watch; i < first_usb; i++) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                g_watches[i - first_watch].fn(g_watches[i - first_watch].arg);
            }
        }
        for (size_t k = 0; k < g.clients.size(); k++) {
            size_t idx = first_client + k;
            if (idx < fds.size() && g.clients[k] >= 0 && (fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) {
                client_readable(k);
            }
        }
        sim_usb_host_pump();
        sim_usb_host_idle_work();
        if (g.opt.program.empty()) {
            // The console's answers arrive over USB after the wait was
            // published: the typist may go on now.
            typist_step();
            attached_input_ended();
        }
        for (size_t k = g.clients.size(); k-- > 0;) {
            if (g.clients[k] < 0) {
                g.clients.erase(g.clients.begin() + (long)k);
                g.client_buf.erase(g.client_buf.begin() + (long)k);
                g.client_attached.erase(g.client_attached.begin() + (long)k);
                g.client_end.erase(g.client_end.begin() + (long)k);
            }
        }
    }
    if (g.opt.stats) {
        say("velorin: flash %u erases %u programs", g.link->flash.erases.load(), g.link->flash.programs.load());
    }
    power_off();
    if (g.console_fd >= 0) {
        drain_console();
    }
    sim_web_stop();
    sim_hw_bench_finish(g.opt);
    sim_panel_finish(g.opt.screenshot);
    terminal_raw(false);
    if (!g.opt.audio.empty() && !sim_audio_bench_save(g.opt.audio) && g.exit_status == 0) {
        g.exit_status = 1;
    }
    if (terminal) {
        say("velorin: board off.");
    }
    if (g.listen_fd >= 0) {
        unlink(g.opt.control.c_str());
    }
    return g.exit_status;
}

int sim_bench_client(const std::string &control, const std::string &line) {
    if (is_attach(line)) {
        return sim_attach_main(control);
    }
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (control.size() >= sizeof addr.sun_path) {
        fprintf(stderr, "velorin ctl: control socket path too long\n");
        return 2;
    }
    strcpy(addr.sun_path, control.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (sockaddr *)&addr, sizeof addr) != 0) {
        // The list of commands needs no board.
        if (line == "help") {
            register_builtin_commands();
            std::string list = run_command(line).substr(3);
            printf("%s", list.substr(0, list.size() - 1).c_str());
            return 0;
        }
        fprintf(stderr, "velorin ctl: no bench at %s: %s\n", control.c_str(), strerror(errno));
        return 2;
    }
    std::string msg = line + "\n";
    if (write(fd, msg.data(), msg.size()) != (ssize_t)msg.size()) {
        return 2;
    }
    std::string reply;
    char buf[4096];
    while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\n\n") != 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        reply.append(buf, (size_t)n);
    }
    close(fd);
    bool ok = reply.compare(0, 3, "ok\n") == 0;
    std::string body = ok ? reply.substr(3) : reply;
    while (!body.empty() && body.back() == '\n') {
        body.pop_back();
    }
    if (!body.empty()) {
        fprintf(ok ? stdout : stderr, "%s\n", body.c_str());
    }
    return ok ? 0 : 1;
}
