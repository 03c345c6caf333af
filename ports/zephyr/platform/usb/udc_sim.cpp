// The device controller of the simulated board: the bench's USB cable
// (sim/usb_board.h). Its interrupt takes the host's packets off the OUT
// rings into the transfers the stack started, puts IN transfers on the IN
// rings packet by packet as room allows, and reports bus events. A packet
// for an endpoint with no transfer waits in its ring (NAK) until one starts.
#include "ports/zephyr/platform/usb/udc.h"

#include <cerrno>
#include <cstring>

#include <zephyr/kernel.h>
#include <zephyr/usb/usb_ch9.h>
#include <zephyr/usb/usbd.h>

#include "ports/zephyr/platform/drivers/devices.h"
#include "sim/cpu.h"
#include "sim/usb_board.h"

namespace {

struct ep_state {
    bool enabled;
    uint8_t type;
    uint16_t mps;
    bool halted;
    bool stall_sent;  // the STALL handshake for the current halt went out
    // The transfer in progress.
    bool busy;
    uint8_t *buf;
    size_t len;
    size_t done;
    bool zlp;       // a zero-length packet still follows the data
};

ep_state g_in[SIM_USB_ENDPOINTS];
ep_state g_out[SIM_USB_ENDPOINTS];
udc_event_sink_t g_sink;
bool g_pullup;
bool g_vbus;
int g_speed = SIM_USB_SPEED_FULL;
uint8_t g_gen;
// A refused control transfer: its data packets get STALL until the next
// setup packet.
bool g_ep0_refusing;

void post(const udc_event &ev) {
    if (g_sink != nullptr) {
        g_sink(&ev);
    }
}

void post_done(uint8_t ep, ep_state *s, int err) {
    udc_event ev = {};
    ev.type = UDC_EVT_XFER_DONE;
    ev.ep = ep;
    ev.err = (int16_t)err;
    ev.len = (uint32_t)s->done;
    ev.buf = s->buf;
    s->busy = false;
    s->buf = nullptr;
    post(ev);
}

// Ends every transfer (bus reset, power gone, leaving the bus).
void abort_all() {
    for (unsigned i = 0; i < SIM_USB_ENDPOINTS; i++) {
        if (g_in[i].busy) {
            post_done((uint8_t)(USB_EP_DIR_IN | i), &g_in[i], -ECONNABORTED);
        }
        if (g_out[i].busy) {
            post_done((uint8_t)i, &g_out[i], -ECONNABORTED);
        }
        g_in[i].halted = g_out[i].halted = false;
        if (i != 0) {
            g_in[i].enabled = g_out[i].enabled = false;
        }
    }
    g_ep0_refusing = false;
}

ep_state *state(uint8_t ep) {
    unsigned i = usb_ep_idx(ep);
    if (i >= SIM_USB_ENDPOINTS) {
        return nullptr;
    }
    return usb_ep_is_in(ep) ? &g_in[i] : &g_out[i];
}

// Takes what the host sent on one OUT endpoint.
void take_out(unsigned i) {
    ep_state *s = &g_out[i];
    for (;;) {
        const sim_usb_rec_t *rec = sim_usb_board_peek(i);
        if (rec == nullptr) {
            return;
        }
        if (rec->gen != g_gen) {
            sim_usb_board_pop(i);
            continue;
        }
        if (rec->kind != SIM_USB_DATA) {
            if (i == 0) {
                return;  // setup packets and bus events are endpoint 0's own
            }
            sim_usb_board_pop(i);
            continue;
        }
        if (s->halted) {
            // The host gets STALL for it; the packet is gone.
            if (!s->stall_sent && sim_usb_board_send(i, SIM_USB_STALL, SIM_USB_FLAG_OUT, nullptr, 0)) {
                s->stall_sent = true;
            }
            sim_usb_board_pop(i);
            continue;
        }
        if (!s->busy) {
            return;  // NAK: the packet waits for a transfer
        }
        const uint8_t *data = reinterpret_cast<const uint8_t *>(rec + 1);
        size_t n = rec->len;
        int err = 0;
        if (n > s->len - s->done) {
            // More than the transfer holds: babble; keep what fits.
            n = s->len - s->done;
            err = -EOVERFLOW;
        }
        memcpy(s->buf + s->done, data, n);
        s->done += n;
        bool short_packet = rec->len < s->mps;
        sim_usb_board_pop(i);
        if (err != 0 || short_packet || s->done == s->len) {
            post_done((uint8_t)i, s, err);
        }
    }
}

// Endpoint 0's OUT ring: bus events, setup packets and data stages.
void take_ep0() {
    for (;;) {
        const sim_usb_rec_t *rec = sim_usb_board_peek(0);
        if (rec == nullptr) {
            return;
        }
        const uint8_t *data = reinterpret_cast<const uint8_t *>(rec + 1);
        if (rec->kind == SIM_USB_RESET) {
            g_gen = rec->gen;
            sim_usb_board_set_gen(g_gen);
            g_speed = rec->len > 0 && data[0] == SIM_USB_SPEED_HIGH ? SIM_USB_SPEED_HIGH : SIM_USB_SPEED_FULL;
            sim_usb_board_pop(0);
            abort_all();
            udc_event ev = {};
            ev.type = UDC_EVT_RESET;
            post(ev);
            continue;
        }
        if (rec->gen != g_gen) {
            sim_usb_board_pop(0);
            continue;
        }
        if (rec->kind == SIM_USB_SUSPEND || rec->kind == SIM_USB_RESUME) {
            udc_event ev = {};
            ev.type = rec->kind == SIM_USB_SUSPEND ? UDC_EVT_SUSPEND : UDC_EVT_RESUME;
            sim_usb_board_pop(0);
            post(ev);
            continue;
        }
        if (rec->kind == SIM_USB_SETUP) {
            // A setup packet ends whatever control transfer was going on.
            if (g_in[0].busy) {
                post_done(USB_EP_DIR_IN, &g_in[0], -ECONNABORTED);
            }
            if (g_out[0].busy) {
                post_done(0, &g_out[0], -ECONNABORTED);
            }
            g_in[0].halted = g_out[0].halted = false;
            g_ep0_refusing = false;
            udc_event ev = {};
            ev.type = UDC_EVT_SETUP;
            memcpy(ev.setup, data, rec->len < 8 ? rec->len : 8);
            sim_usb_board_pop(0);
            post(ev);
            continue;
        }
        if (rec->kind != SIM_USB_DATA) {
            sim_usb_board_pop(0);
            continue;
        }
        if (g_ep0_refusing) {
            sim_usb_board_pop(0);
            continue;
        }
        if (g_out[0].busy) {
            take_out(0);
            continue;
        }
        if (rec->len == 0) {
            sim_usb_board_pop(0);  // the status stage of an IN request
            continue;
        }
        if (sim_usb_board_ep0_superseded()) {
            // A data packet of a transfer the host has since ended (a new
            // setup packet, a bus reset): it is lost, as on the bus.
            sim_usb_board_pop(0);
            continue;
        }
        return;  // a data stage the stack has not asked for yet
    }
}

// Puts IN transfers on the rings as far as room allows.
void send_in() {
    for (unsigned i = 0; i < SIM_USB_ENDPOINTS; i++) {
        ep_state *s = &g_in[i];
        if (s->halted && !s->stall_sent) {
            if (sim_usb_board_send(i, SIM_USB_STALL, 0, nullptr, 0)) {
                s->stall_sent = true;
            }
        }
        if (!s->busy || s->halted) {
            continue;
        }
        while (s->done < s->len || s->zlp) {
            size_t n = s->len - s->done;
            if (n > s->mps) {
                n = s->mps;
            }
            if (!sim_usb_board_send(i, SIM_USB_DATA, 0, s->buf + s->done, (uint16_t)n)) {
                break;
            }
            s->done += n;
            if (n == 0) {
                s->zlp = false;
            } else if (s->done == s->len && !(s->zlp && n == s->mps)) {
                s->zlp = false;
            }
        }
        // Done once the host has the last packet: a host that does not poll
        // (a suspended bus) holds the transfer, as the real controller's
        // endpoint holds it. The interrupt comes again when it takes some.
        if (s->done == s->len && !s->zlp && sim_usb_board_in_taken(i)) {
            post_done((uint8_t)(USB_EP_DIR_IN | i), s, 0);
        }
    }
}

void udc_isr(void *) {
    bool vbus = sim_usb_board_vbus();
    if (vbus != g_vbus) {
        g_vbus = vbus;
        if (!vbus) {
            abort_all();
        }
        udc_event ev = {};
        ev.type = vbus ? UDC_EVT_VBUS_READY : UDC_EVT_VBUS_REMOVED;
        post(ev);
    }
    if (!g_pullup) {
        // Not on the bus: whatever the host sent is not for this device.
        for (unsigned i = 0; i < SIM_USB_ENDPOINTS; i++) {
            while (sim_usb_board_peek(i) != nullptr) {
                sim_usb_board_pop(i);
            }
        }
        return;
    }
    take_ep0();
    for (unsigned i = 1; i < SIM_USB_ENDPOINTS; i++) {
        take_out(i);
    }
    send_in();
}

void kick() {
    sim_irq_pend(SIM_IRQ_USB);
}

}  // namespace

const device z_device_dt_label_zephyr_udc0 = {"zephyr_udc0", nullptr, nullptr, nullptr, nullptr};

void z_udc_init() {
    sim_irq_connect(SIM_IRQ_USB, udc_isr, nullptr);
}

int udc_init(udc_event_sink_t sink) {
    unsigned key = irq_lock();
    g_sink = sink;
    g_in[0] = {true, USB_EP_TYPE_CONTROL, 64};
    g_out[0] = {true, USB_EP_TYPE_CONTROL, 64};
    // Power already on the cable is reported like power arriving.
    g_vbus = false;
    irq_unlock(key);
    kick();
    return 0;
}

bool udc_can_detect_vbus() {
    return sim_usb_board_present();
}

bool udc_vbus() {
    return sim_usb_board_vbus();
}

int udc_enable() {
    unsigned key = irq_lock();
    g_pullup = true;
    irq_unlock(key);
    sim_usb_board_pullup(true);
    kick();
    return 0;
}

int udc_disable() {
    unsigned key = irq_lock();
    g_pullup = false;
    abort_all();
    irq_unlock(key);
    sim_usb_board_pullup(false);
    return 0;
}

int udc_speed() {
    return g_speed;
}

void udc_set_address(uint8_t addr) {
    (void)addr;  // a point-to-point cable needs no address
}

int udc_ep_enable(uint8_t ep, uint8_t type, uint16_t mps) {
    ep_state *s = state(ep);
    if (s == nullptr || mps == 0) {
        return -EINVAL;
    }
    unsigned key = irq_lock();
    s->enabled = true;
    s->type = type;
    s->mps = mps;
    s->halted = false;
    irq_unlock(key);
    return 0;
}

int udc_ep_disable(uint8_t ep) {
    ep_state *s = state(ep);
    if (s == nullptr) {
        return -EINVAL;
    }
    unsigned key = irq_lock();
    if (s->busy) {
        post_done(ep, s, -ECONNABORTED);
    }
    s->enabled = false;
    irq_unlock(key);
    return 0;
}

int udc_ep_enqueue(uint8_t ep, uint8_t *buf, size_t len, bool zlp) {
    ep_state *s = state(ep);
    if (s == nullptr || !s->enabled) {
        return -ENODEV;
    }
    unsigned key = irq_lock();
    if (s->busy) {
        irq_unlock(key);
        return -EBUSY;
    }
    s->busy = true;
    s->buf = buf;
    s->len = len;
    s->done = 0;
    s->zlp = usb_ep_is_in(ep) && (len == 0 || zlp);
    irq_unlock(key);
    kick();
    return 0;
}

void udc_ep_dequeue(uint8_t ep) {
    ep_state *s = state(ep);
    if (s == nullptr) {
        return;
    }
    unsigned key = irq_lock();
    if (s->busy) {
        post_done(ep, s, -ECONNABORTED);
    }
    irq_unlock(key);
}

bool udc_ep_busy(uint8_t ep) {
    ep_state *s = state(ep);
    return s != nullptr && s->busy;
}

int udc_ep_set_halt(uint8_t ep) {
    ep_state *s = state(ep);
    if (s == nullptr) {
        return -EINVAL;
    }
    unsigned key = irq_lock();
    if (usb_ep_idx(ep) == 0) {
        // Endpoint 0 refuses the control transfer: the host sees STALL.
        g_ep0_refusing = true;
        if (g_in[0].busy) {
            post_done(USB_EP_DIR_IN, &g_in[0], -ECONNABORTED);
        }
        if (g_out[0].busy) {
            post_done(0, &g_out[0], -ECONNABORTED);
        }
        sim_usb_board_send(0, SIM_USB_STALL, 0, nullptr, 0);
        irq_unlock(key);
        return 0;
    }
    if (!s->halted) {
        s->halted = true;
        s->stall_sent = false;
        if (!usb_ep_is_in(ep)) {
            // An OUT endpoint's STALL goes back on the IN ring of its number.
            s->stall_sent = sim_usb_board_send(usb_ep_idx(ep), SIM_USB_STALL, SIM_USB_FLAG_OUT, nullptr, 0);
        }
    }
    irq_unlock(key);
    kick();
    return 0;
}

int udc_ep_clear_halt(uint8_t ep) {
    ep_state *s = state(ep);
    if (s == nullptr) {
        return -EINVAL;
    }
    unsigned key = irq_lock();
    s->halted = false;
    s->stall_sent = false;
    irq_unlock(key);
    kick();
    return 0;
}

bool udc_ep_is_halted(uint8_t ep) {
    ep_state *s = state(ep);
    return s != nullptr && s->halted;
}
