// The board's side of the bench link: shared block, console, kernel log.
#include "sim/board.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "sim/cpu.h"
#include "sim/hw.h"
#include "sim/usb_board.h"

// The no-init RAM section (see noinit.ld).
extern char __noinit_ram_start[];
extern char __noinit_ram_end[];

namespace {

sim_link_t g_private_link;
sim_link_t *g_link;
int g_event_fd = -1;
int g_klog_fd = -1;
int g_notice_fd = -1;
std::string g_klog;
uint32_t g_seen_doorbell;
uint32_t g_seen_pins[SIM_PIN_WORDS];
uint32_t g_seen_faults;
// The firmware waits for console input with nothing unread.
bool g_input_idle;
uint32_t g_seen_advance;
uint64_t g_free_until;  // board time up to which an idle board runs ahead

// Continues after short writes and interrupted calls; other errors drop the rest of the text
// without telling the caller.
void write_all(int fd, const char *p, size_t n) {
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

}  // namespace

// Fills in the private block on first use, so code running without an attach still sees a valid
// magic and a power-on cause. A later successful attach replaces the pointer.
sim_link_t *sim_link() {
    if (g_link == nullptr) {
        g_private_link.magic = SIM_LINK_MAGIC;
        g_private_link.version = SIM_LINK_VERSION;
        g_private_link.reset_cause = SIM_RESET_POWER_ON;
        g_private_link.boots = 1;
        g_link = &g_private_link;
    }
    return g_link;
}

bool sim_board_attach(int link_fd, int event_fd, int klog_fd, int notice_fd) {
    void *p = mmap(nullptr, sizeof(sim_link_t), PROT_READ | PROT_WRITE, MAP_SHARED, link_fd, SIM_LINK_OFFSET);
    if (p == MAP_FAILED) {
        return false;
    }
    sim_link_t *l = (sim_link_t *)p;
    if (l->magic != SIM_LINK_MAGIC || l->version != SIM_LINK_VERSION) {
        munmap(p, sizeof(sim_link_t));
        return false;
    }
    size_t noinit = (size_t)(__noinit_ram_end - __noinit_ram_start);
    if (noinit > SIM_NOINIT_SIZE) {
        return false;
    }
    if (noinit > 0 && mmap(__noinit_ram_start, noinit, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, link_fd, 0) ==
                          MAP_FAILED) {
        return false;
    }
    g_link = l;
    // What the bench asked of earlier starts is done.
    g_seen_faults = l->fault_requests.load();
    g_seen_advance = l->advance_seq.load();
    g_event_fd = event_fd;
    g_klog_fd = klog_fd;
    g_notice_fd = notice_fd;
    return true;
}

void sim_board_klog(const char *text, size_t len) {
    if (g_klog_fd >= 0) {
        write_all(g_klog_fd, text, len);
    }
    if (g_link == nullptr || g_link == &g_private_link) {
        g_klog.append(text, len);
    }
}

size_t sim_board_klog_get(char *buf, size_t size) {
    // Copies from the start of the log and leaves it in place, so a second call returns the same
    // text again.
    size_t n = g_klog.size() < size - 1 ? g_klog.size() : size - 1;
    memcpy(buf, g_klog.data(), n);
    buf[n] = 0;
    return n;
}

void sim_board_klog_to(int fd) {
    g_klog_fd = fd;
}

// In a one-program run the terminal shows what the program printed with
// plain line ends, as a host program's output would be.
void sim_board_console_write(const char *data, size_t len) {
    if (!sim_link()->run_mode) {
        write_all(1, data, len);
        return;
    }
    // Static because a line end may be split over two calls: "a\r" then "\n" comes out as "a\n". A
    // carriage return followed by something else is kept, so "a\rb" passes unchanged.
    static bool pending_cr = false;
    std::string out;
    out.reserve(len + 1);
    for (size_t i = 0; i < len; i++) {
        char c = data[i];
        if (pending_cr) {
            pending_cr = false;
            if (c != '\n') {
                out.push_back('\r');
            }
        }
        if (c == '\r') {
            pending_cr = true;
        } else {
            out.push_back(c);
        }
    }
    write_all(1, out.data(), out.size());
}

long sim_board_read_program(char *buf, size_t max) {
    FILE *f = fopen(sim_link()->program, "rb");
    if (f == nullptr) {
        return -1;
    }
    size_t n = fread(buf, 1, max, f);
    // Reading one byte more tells a file of exactly max bytes, which fits, from a longer one.
    bool more = fgetc(f) != EOF;
    fclose(f);
    return more ? -2 : (long)n;
}

long sim_board_program_size() {
    FILE *f = fopen(sim_link()->program, "rb");
    if (f == nullptr) {
        return -1;
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

size_t sim_board_console_available() {
    sim_link_t *l = sim_link();
    // Both counters run freely and wrap at 32 bits; the unsigned difference stays right, as with
    // head 5 and tail 0xfffffffe, which give 7.
    return l->rx_head.load(std::memory_order_acquire) - l->rx_tail.load(std::memory_order_relaxed);
}

size_t sim_board_console_read(uint8_t *buf, size_t max) {
    sim_link_t *l = sim_link();
    uint32_t head = l->rx_head.load(std::memory_order_acquire);
    uint32_t tail = l->rx_tail.load(std::memory_order_relaxed);
    size_t n = 0;
    while (tail != head && n < max) {
        buf[n++] = l->rx[tail % SIM_RX_SIZE];
        tail++;
    }
    l->rx_tail.store(tail, std::memory_order_release);
    if (n > 0) {
        g_input_idle = false;
    }
    return n;
}

// A wait like the last one published (same kind, nothing read since) is not
// published again: the wait after a program goes round at every change of
// the LED, which on the virtual clock is as fast as the host can run.
void sim_board_console_wait(uint32_t kind) {
    sim_board_console_wait_at(kind, sim_link()->rx_tail.load(std::memory_order_relaxed));
}

void sim_board_console_wait_at(uint32_t kind, uint32_t tail) {
    static bool published;
    static uint32_t last_kind, last_tail;
    g_input_idle = true;
    sim_link_t *l = sim_link();
    if (published && kind == last_kind && tail == last_tail) {
        return;
    }
    published = true;
    last_kind = kind;
    last_tail = tail;
    l->input_wait_kind.store(kind, std::memory_order_relaxed);
    l->input_wait_tail.store(tail, std::memory_order_relaxed);
    l->input_waits.fetch_add(1, std::memory_order_release);
    if (g_notice_fd >= 0) {
        uint64_t one = 1;
        ssize_t w = write(g_notice_fd, &one, sizeof one);
        (void)w;
    }
}

void sim_board_console_wait_over() {
    g_input_idle = false;
}

// An idle core on the virtual clock jumps to its next timer at once, except
// while the firmware waits for console input: then its clock follows real
// time (a board waiting for a key costs nothing and shows its LED at the
// pace a person sees it), unless the bench let it run ahead. Input that
// arrives meanwhile wakes it at the time it went idle.
static bool idle_pace(uint64_t now, uint64_t target) {
    if (!g_input_idle) {
        return false;
    }
    sim_link_t *l = sim_link();
    uint32_t seq = l->advance_seq.load(std::memory_order_acquire);
    if (seq != g_seen_advance) {
        g_seen_advance = seq;
        g_free_until = now + l->advance_ns.load(std::memory_order_relaxed);
    }
    if (target <= g_free_until) {
        return false;
    }
    uint64_t from = now > g_free_until ? now : g_free_until;
    // Rings that pend nothing (the USB host taking what the board sent)
    // do not cut the wait short; input, or the bench letting the board run
    // ahead, ends it (the core then looks again).
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t end = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec + (target - from);
    for (;;) {
        if (sim_board_poll((int64_t)(end - ((uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec)))) {
            return true;
        }
        if (l->advance_seq.load(std::memory_order_acquire) != g_seen_advance) {
            return true;
        }
        clock_gettime(CLOCK_MONOTONIC, &ts);
        if ((uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec >= end) {
            return false;
        }
    }
}

void sim_board_install_idle_pacing() {
    sim_cpu_set_idle_hook(idle_pace);
}

void sim_board_led(uint32_t color) {
    sim_link_t *l = sim_link();
    uint32_t i = l->led_count.load(std::memory_order_relaxed);
    // The count never wraps to the ring size: event 1024 overwrites slot 0 while led_count goes on
    // to 1025.
    sim_led_event_t &e = l->led[i % SIM_LED_EVENTS];
    e.t_ns = sim_clock_ns();
    e.boot = l->boots;
    e.color = color;
    l->led_count.store(i + 1, std::memory_order_release);
}

// Checks the doorbell and pends what changed. A wait for ever ends only when
// something was pended: the event descriptor may still hold a ring already
// taken at a preemption point, and a change that pends nothing (the BOOT
// button) is not a wake-up, so neither may read as "nothing will come".
bool sim_board_poll(int64_t wait_ns) {
    sim_link_t *l = sim_link();
    for (;;) {
        uint32_t bell = l->doorbell.load(std::memory_order_acquire);
        if (bell == g_seen_doorbell) {
            if (wait_ns == 0 || g_event_fd < 0) {
                return false;
            }
            pollfd pfd = {g_event_fd, POLLIN, 0};
            int ms = wait_ns < 0 ? -1 : (int)((wait_ns + 999999) / 1000000);
            poll(&pfd, 1, ms);
            uint64_t v;
            if (pfd.revents & POLLIN) {
                ssize_t r = read(g_event_fd, &v, sizeof v);
                (void)r;
            }
            bell = l->doorbell.load(std::memory_order_acquire);
            if (bell == g_seen_doorbell) {
                if (wait_ns < 0) {
                    continue;
                }
                return false;
            }
        }
        g_seen_doorbell = bell;
        // The wires, parts and UART (sim/hw.h): true when they pended an
        // interrupt or scheduled device work.
        bool any = sim_hw_board_poll();
        uint32_t faults = l->fault_requests.load(std::memory_order_relaxed);
        if (faults != g_seen_faults) {
            g_seen_faults = faults;
            sim_irq_pend(SIM_IRQ_FAULT);
            any = true;
        }
        if (sim_board_console_available() > 0) {
            sim_irq_pend(SIM_IRQ_CONSOLE);
            any = true;
        }
        for (unsigned i = 0; i < SIM_PIN_WORDS; i++) {
            uint32_t v = l->pins_in[i].load(std::memory_order_relaxed);
            if (v != g_seen_pins[i]) {
                g_seen_pins[i] = v;
                sim_irq_pend(SIM_IRQ_GPIO);
                any = true;
            }
        }
        // The USB cable: packets arrived, room appeared or the host moved
        // its horizon (the idle loop then looks at the time again).
        if (sim_usb_board_poll()) {
            any = true;
        }
        if (any || wait_ns >= 0) {
            return any;
        }
    }
}

void sim_board_exit(sim_exit_t code) {
    sim_cpu_halt(code);
}
