// The device controller driver the stack runs on (the board's USB port, on
// the simulated board the bench's cable): endpoints, transfers and bus
// events. Transfers are whole buffers; the controller splits IN transfers
// into packets and ends OUT transfers on a short packet or a full buffer.
// Everything it reports goes to the stack's event queue.
#pragma once

#include <cstddef>
#include <cstdint>

enum udc_event_type : uint8_t {
    UDC_EVT_VBUS_READY = 1,
    UDC_EVT_VBUS_REMOVED,
    UDC_EVT_RESET,
    UDC_EVT_SUSPEND,
    UDC_EVT_RESUME,
    UDC_EVT_SETUP,      // setup[] holds the packet
    UDC_EVT_XFER_DONE,  // ep, buf, len, err
    UDC_EVT_CALL,       // fn(arg) on the stack's thread (deferred class work)
};

struct udc_event {
    uint8_t type;
    uint8_t ep;
    int16_t err;
    uint32_t len;
    uint8_t *buf;
    void (*fn)(void *arg);
    void *arg;
    uint8_t setup[8];
};

// Hands every event to the stack (called in interrupt context).
typedef void (*udc_event_sink_t)(const udc_event *ev);

int udc_init(udc_event_sink_t sink);
// Whether the controller sees bus power (and can tell at all).
bool udc_can_detect_vbus();
bool udc_vbus();
// Attaches to the bus (pull-up on) or leaves it.
int udc_enable();
int udc_disable();
// The speed the host chose at the last reset (1 full, 2 high).
int udc_speed();
void udc_set_address(uint8_t addr);

// Endpoints: configure for a type and packet size, or disable (aborting
// its transfer). Endpoint 0 is always configured (64-byte packets).
int udc_ep_enable(uint8_t ep, uint8_t type, uint16_t mps);
int udc_ep_disable(uint8_t ep);
// Starts a transfer: IN sends len bytes (with a zero-length packet after a
// last full packet when zlp is set, or for len 0); OUT receives up to len
// bytes. One transfer per endpoint at a time (-EBUSY). Done events report
// the count (and -ECONNABORTED when aborted, -EPIPE when the endpoint was
// halted).
int udc_ep_enqueue(uint8_t ep, uint8_t *buf, size_t len, bool zlp);
// Aborts the endpoint's transfer (its done event reports -ECONNABORTED).
void udc_ep_dequeue(uint8_t ep);
bool udc_ep_busy(uint8_t ep);
// Halting: the host's packets on the endpoint get STALL until cleared.
// Halting endpoint 0 refuses the current control transfer until the next
// setup packet.
int udc_ep_set_halt(uint8_t ep);
int udc_ep_clear_halt(uint8_t ep);
bool udc_ep_is_halted(uint8_t ep);
