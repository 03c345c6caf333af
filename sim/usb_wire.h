// The USB cable between the board process and the bench: a block of shared
// memory of its own (apart from the main link, so that the bus can be
// rebuilt on every start of the board) carrying transactions on endpoints.
//
// Every endpoint number has two rings of records: OUT (host to device,
// written by the bench) and IN (device to host, written by the board). A
// record is one packet: a data packet of at most the endpoint's packet size,
// a setup packet on endpoint 0, a STALL handshake, or a bus event (reset,
// suspend, resume) on endpoint 0. Packet boundaries are kept, so a short
// packet ends a transfer exactly as on the wire.
//
// Time. Every record carries a board time: when the device sent it, or when
// it reaches the device. With the virtual clock the two processes advance
// together (conservative co-simulation): the board never runs past the
// host's horizon, a record reaches the board's controller only once the
// board's clock has come to its time, and the board does not run more than
// the host's reaction time past a record the host has not yet taken in. So
// the exchange is the same in every run, however the host processes are
// scheduled. With the real clock records are taken as they come.
//
// Bus generations: a bus reset starts a new generation; records of an older
// one are dropped by their reader (what was in flight when the host reset
// the bus).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#define SIM_USB_MAGIC 0x55534231u  // "USB1"
#define SIM_USB_VERSION 2u
#define SIM_USB_ENDPOINTS 8u
#define SIM_USB_RING_SIZE 65536u  // bytes of one ring (a power of two)

// The host's reaction time to a packet (virtual clock): the board may run
// this far past a record of its own before the host must have taken it in.
#define SIM_USB_HOST_LATENCY_NS 20000ull

// Speeds the host can run the bus at.
enum : uint32_t {
    SIM_USB_SPEED_FULL = 1,
    SIM_USB_SPEED_HIGH = 2,
};

enum sim_usb_kind_t : uint8_t {
    SIM_USB_DATA = 1,     // a data packet (zero length: a status stage or a ZLP)
    SIM_USB_SETUP = 2,    // endpoint 0 OUT: the 8 bytes of a setup packet
    SIM_USB_STALL = 3,    // IN ring: the endpoint answered with STALL (flag OUT: the OUT endpoint)
    SIM_USB_RESET = 4,    // endpoint 0 OUT: bus reset; the data is the speed (one byte)
    SIM_USB_SUSPEND = 5,  // endpoint 0 OUT: the host suspended the bus
    SIM_USB_RESUME = 6,   // endpoint 0 OUT: the host resumed it
};

#define SIM_USB_FLAG_OUT 0x01u  // a STALL record about the OUT endpoint of that number

struct sim_usb_rec_t {
    uint64_t t_ns;  // board time (see above)
    uint16_t len;   // data bytes that follow the header
    uint8_t kind;   // sim_usb_kind_t
    uint8_t flags;
    uint8_t gen;    // bus generation
    uint8_t pad[3];
};
static_assert(sizeof(sim_usb_rec_t) == 16, "record header layout");

// Room a record takes in a ring: header and data, rounded to 16 bytes (so
// that the space left before the end always holds a header, or nothing).
constexpr uint32_t sim_usb_rec_size(uint32_t len) {
    return (uint32_t)((sizeof(sim_usb_rec_t) + len + 15u) & ~15u);
}

// A ring: head and tail count bytes written and read; the writer owns head,
// the reader tail. A record never wraps: when one does not fit before the
// end, the writer puts a header of kind 0 there (padding the rest) and starts
// again at the front.
struct sim_usb_ring_t {
    std::atomic<uint32_t> head;
    std::atomic<uint32_t> tail;
    uint8_t data[SIM_USB_RING_SIZE];
};

struct sim_usb_link_t {
    uint32_t magic;
    uint32_t version;
    // The cable. The host supplies power and chooses the speed; the device
    // signals that it is there with its pull-up.
    std::atomic<uint32_t> vbus;
    std::atomic<uint32_t> pullup;
    // Co-simulation (virtual clock). The host promises no record for a time
    // before host_horizon_ns except those already in the rings; host_seen is
    // the count of device records (board_sent) it has reacted to.
    std::atomic<uint64_t> host_horizon_ns;
    std::atomic<uint32_t> board_sent;
    std::atomic<uint32_t> host_seen;
    // The board time of its last event that is no record (the pull-up
    // changed, it made room the host waited for); counted in board_sent.
    std::atomic<uint64_t> board_event_ns;
    // The board's clock when it last had to wait for the host, and whether it
    // waits now (1: idle, 2: in the middle of work).
    std::atomic<uint64_t> board_now_ns;
    std::atomic<uint32_t> board_waiting;
    // The host is about to sleep until the board rings (in the middle of an
    // exchange, when it has not told what it took in).
    std::atomic<uint32_t> host_listening;
    // Bit n: the host waits for room in OUT ring n (the board tells it when
    // it frees some).
    std::atomic<uint32_t> host_wants_room;
    // The console bytes the application had written when it last said that
    // it waits for input (for a host typing from a script: it answers once
    // it has all of them).
    std::atomic<uint32_t> console_written;
    sim_usb_ring_t out[SIM_USB_ENDPOINTS];
    sim_usb_ring_t in[SIM_USB_ENDPOINTS];
};

// clang does not promise 8-byte atomics at compile time on 32-bit x86; only
// the fuzz targets, which run in one process, are built with it there.
#if !(defined(__clang__) && defined(__i386__))
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the USB link needs lock-free words across processes");
#endif

// ---- Ring access (either side) ------------------------------------------------

// Free bytes in a ring.
inline uint32_t sim_usb_ring_room(const sim_usb_ring_t *r) {
    return SIM_USB_RING_SIZE - (r->head.load(std::memory_order_relaxed) - r->tail.load(std::memory_order_acquire));
}

// Appends a record; false when it does not fit now.
bool sim_usb_ring_put(sim_usb_ring_t *r, const sim_usb_rec_t &hdr, const void *data);
// The oldest record (skipping wrap padding), or null when the ring is empty.
// Its data follows the header.
const sim_usb_rec_t *sim_usb_ring_peek(sim_usb_ring_t *r);
// Drops the oldest record.
void sim_usb_ring_pop(sim_usb_ring_t *r);
// Whether a record after the oldest one, with a time up to until_ns, is of
// another kind than `kind` (the reader's side).
bool sim_usb_ring_later_kind_not(sim_usb_ring_t *r, uint8_t kind, uint64_t until_ns);
