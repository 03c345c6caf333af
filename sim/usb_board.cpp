// The board's end of the USB cable: mapping it, sending and taking records,
// and the virtual clock's horizon (how far the board may run before the host
// must act, sim/usb_wire.h).
#include "sim/usb_board.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "sim/board.h"
#include "sim/cpu.h"

namespace {

sim_usb_link_t *g_usb;
int g_host_bell = -1;
uint8_t g_gen;
// Send times of the records not yet seen by the host, by count modulo the
// table (more than that cannot be in flight: the rings would be full first).
constexpr uint32_t SENT_TIMES = 16384;
uint64_t g_sent_t[SENT_TIMES];
uint32_t g_room_seen[SIM_USB_ENDPOINTS];
// Per OUT ring, the position of the record the controller was last told of
// (a record it does not take, because the endpoint is not ready, is not
// announced again; arming the endpoint looks at the ring).
uint32_t g_told[SIM_USB_ENDPOINTS];
uint64_t g_horizon = UINT64_MAX;
bool g_in_hook;
uint32_t g_vbus_seen;

bool virtual_clock() {
    return sim_cpu_config()->virtual_clock;
}

void ring_host() {
    if (g_host_bell >= 0) {
        uint64_t one = 1;
        ssize_t w = write(g_host_bell, &one, sizeof one);
        (void)w;
    }
}

// Recomputes the horizon: the host's promise, the reaction time to the
// oldest record it has not taken in, and the time of the next record on its
// way. Pends the controller's interrupt for records that have arrived.
// Returns whether any arrived.
bool refresh() {
    uint64_t now = sim_clock_ns();
    uint64_t horizon = UINT64_MAX;
    bool arrived = false;
    if (virtual_clock()) {
        horizon = g_usb->host_horizon_ns.load(std::memory_order_acquire);
        uint32_t sent = g_usb->board_sent.load(std::memory_order_relaxed);
        uint32_t seen = g_usb->host_seen.load(std::memory_order_acquire);
        if (sent != seen) {
            uint64_t t = g_sent_t[seen % SENT_TIMES] + SIM_USB_HOST_LATENCY_NS;
            horizon = t < horizon ? t : horizon;
        }
    }
    for (unsigned ep = 0; ep < SIM_USB_ENDPOINTS; ep++) {
        sim_usb_ring_t *r = &g_usb->out[ep];
        const sim_usb_rec_t *rec = sim_usb_ring_peek(r);
        if (rec == nullptr) {
            continue;
        }
        uint32_t at = r->tail.load(std::memory_order_relaxed);
        if (virtual_clock() && rec->t_ns > now) {
            horizon = rec->t_ns < horizon ? rec->t_ns : horizon;
        } else if (at != g_told[ep]) {
            g_told[ep] = at;
            arrived = true;
        }
    }
    // Power on the cable came or went: the controller reports it.
    uint32_t vbus = g_usb->vbus.load(std::memory_order_acquire);
    if (vbus != g_vbus_seen) {
        g_vbus_seen = vbus;
        arrived = true;
    }
    // Room the host made in the IN rings lets stalled IN transfers go on.
    for (unsigned ep = 0; ep < SIM_USB_ENDPOINTS; ep++) {
        uint32_t tail = g_usb->in[ep].tail.load(std::memory_order_acquire);
        if (tail != g_room_seen[ep]) {
            g_room_seen[ep] = tail;
            arrived = true;
        }
    }
    if (arrived) {
        sim_irq_pend(SIM_IRQ_USB);
    }
    g_horizon = horizon;
    sim_cpu_set_horizon(horizon);
    return arrived;
}

// The board's clock reached the horizon: wait (in real time) until the host
// has caught up or something arrives. The host hears whether the board is
// idle there or stopped in the middle of work.
void horizon_reached(bool idle) {
    if (g_in_hook) {
        return;
    }
    g_in_hook = true;
    for (;;) {
        // Something to take first (perhaps behind a masked section): the
        // board goes on until it has.
        if (refresh() || sim_irq_any_pending()) {
            break;
        }
        uint64_t now = sim_clock_ns();
        uint64_t horizon = g_usb->host_horizon_ns.load(std::memory_order_acquire);
        uint32_t sent = g_usb->board_sent.load(std::memory_order_relaxed);
        uint32_t seen = g_usb->host_seen.load(std::memory_order_acquire);
        bool behind = sent != seen && g_sent_t[seen % SENT_TIMES] + SIM_USB_HOST_LATENCY_NS <= now;
        if (!behind && horizon > now) {
            break;
        }
        g_usb->board_now_ns.store(now, std::memory_order_release);
        // Work the host waits for runs in interrupts and the drivers'
        // threads; the main thread (the kernel's context named "main") runs
        // the board's own programs, which a held clock holds back too.
        bool work = !idle && (sim_cpu_in_isr() || strcmp(sim_ctx_name(sim_ctx_current()), "main") != 0);
        g_usb->board_waiting.store(work ? 2 : 1, std::memory_order_seq_cst);
        ring_host();
        // Any ring of the bench (the host acting, or other input) ends the
        // wait; the loop then looks again.
        sim_board_poll(-1);
        g_usb->board_waiting.store(0, std::memory_order_relaxed);
    }
    g_in_hook = false;
}

}  // namespace

bool sim_usb_board_attach(int link_fd, int host_bell_fd) {
    void *p = mmap(nullptr, sizeof(sim_usb_link_t), PROT_READ | PROT_WRITE, MAP_SHARED, link_fd, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    sim_usb_link_t *l = (sim_usb_link_t *)p;
    if (l->magic != SIM_USB_MAGIC || l->version != SIM_USB_VERSION) {
        munmap(p, sizeof(sim_usb_link_t));
        return false;
    }
    g_usb = l;
    g_host_bell = host_bell_fd;
    for (unsigned ep = 0; ep < SIM_USB_ENDPOINTS; ep++) {
        g_room_seen[ep] = l->in[ep].tail.load();
        g_told[ep] = l->out[ep].tail.load() - 1;
    }
    sim_cpu_set_horizon_hook(horizon_reached);
    refresh();
    return true;
}

bool sim_usb_board_present() {
    return g_usb != nullptr;
}

void sim_usb_board_console_written(uint32_t count) {
    if (g_usb != nullptr) {
        g_usb->console_written.store(count, std::memory_order_release);
    }
}

bool sim_usb_board_vbus() {
    return g_usb != nullptr && g_usb->vbus.load(std::memory_order_acquire) != 0;
}

namespace {

// Something the host reacts to that is no record (counted like one, so that
// the board does not run ahead of the reaction).
void note_event() {
    uint64_t now = sim_clock_ns();
    g_usb->board_event_ns.store(now, std::memory_order_release);
    uint32_t n = g_usb->board_sent.load(std::memory_order_relaxed);
    g_sent_t[n % SENT_TIMES] = now;
    g_usb->board_sent.fetch_add(1, std::memory_order_seq_cst);
    ring_host();
}

}  // namespace

void sim_usb_board_pullup(bool on) {
    if (g_usb == nullptr) {
        return;
    }
    g_usb->pullup.store(on ? 1 : 0, std::memory_order_release);
    note_event();
    refresh();
}

const sim_usb_rec_t *sim_usb_board_peek(unsigned ep) {
    if (g_usb == nullptr || ep >= SIM_USB_ENDPOINTS) {
        return nullptr;
    }
    const sim_usb_rec_t *rec = sim_usb_ring_peek(&g_usb->out[ep]);
    if (rec != nullptr && virtual_clock() && rec->t_ns > sim_clock_ns()) {
        return nullptr;
    }
    return rec;
}

void sim_usb_board_pop(unsigned ep) {
    sim_usb_ring_t *r = &g_usb->out[ep];
    sim_usb_ring_pop(r);
    if (g_usb->host_wants_room.load(std::memory_order_seq_cst) & (1u << ep)) {
        g_usb->host_wants_room.fetch_and(~(1u << ep));
        note_event();
    }
    refresh();
}

bool sim_usb_board_ep0_superseded() {
    if (g_usb == nullptr) {
        return false;
    }
    uint64_t until = virtual_clock() ? sim_clock_ns() : UINT64_MAX;
    return sim_usb_ring_later_kind_not(&g_usb->out[0], SIM_USB_DATA, until);
}

bool sim_usb_board_send(unsigned ep, uint8_t kind, uint8_t flags, const void *data, uint16_t len) {
    if (g_usb == nullptr || ep >= SIM_USB_ENDPOINTS) {
        return false;
    }
    sim_usb_rec_t hdr = {};
    hdr.t_ns = sim_clock_ns();
    hdr.len = len;
    hdr.kind = kind;
    hdr.flags = flags;
    hdr.gen = g_gen;
    if (!sim_usb_ring_put(&g_usb->in[ep], hdr, data)) {
        return false;
    }
    uint32_t n = g_usb->board_sent.load(std::memory_order_relaxed);
    g_sent_t[n % SENT_TIMES] = hdr.t_ns;
    uint32_t prev = g_usb->board_sent.fetch_add(1, std::memory_order_seq_cst);
    // The host looks at the rings until it has seen everything; it needs a
    // ring only when it had caught up, or sleeps waiting for an answer.
    if (g_usb->host_seen.load(std::memory_order_seq_cst) == prev ||
        g_usb->host_listening.load(std::memory_order_seq_cst) != 0) {
        ring_host();
    }
    if (virtual_clock()) {
        refresh();
    }
    return true;
}

bool sim_usb_board_in_taken(unsigned ep) {
    if (g_usb == nullptr || ep >= SIM_USB_ENDPOINTS) {
        return true;
    }
    const sim_usb_ring_t *r = &g_usb->in[ep];
    return r->tail.load(std::memory_order_acquire) == r->head.load(std::memory_order_relaxed);
}

void sim_usb_board_set_gen(uint8_t gen) {
    g_gen = gen;
}

uint8_t sim_usb_board_gen() {
    return g_gen;
}

bool sim_usb_board_poll() {
    if (g_usb == nullptr) {
        return false;
    }
    uint64_t before = g_horizon;
    return refresh() || g_horizon != before;
}
