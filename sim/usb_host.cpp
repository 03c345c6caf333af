// The bench's USB host (see sim/usb_host.h): the cable, the host's clock,
// enumeration, control transfers, the serial ports, HID, bulk-only mass
// storage, the transcript and the `usb` and `hid` control commands.
#include "sim/usb_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include "sim/bench.h"
#include "sim/hid_report_parse.h"
#include "sim/usb_wire.h"

namespace {

// Plays the USB host for a simulated board, exchanging time-stamped records with it through a
// shared memory block that has one ring per endpoint and direction. Nearly all state sits in the
// one object H, and pump_rounds drives it: it takes the device's records, runs due timers, starts
// the next control transfer, moves queued packets into the rings and publishes how far the board's
// clock may run. Enumeration is a chain of control-transfer callbacks that ends in configured().
// Commands and SCSI exchanges queue their packets and then pump in wait_until until the answer is
// there. sim_usb_host_init comes first, and sim_usb_host_board_starting before a board attaches.
constexpr uint64_t MS = 1000000ull;
constexpr size_t LOG_LINES = 50000;
constexpr uint8_t ADDRESS = 1;
// While the clock is held, the board may work this long past each record
// of the host's (to answer it) before it waits for the host again.
constexpr uint64_t HOLD_ALLOW_NS = 2000000ull;

// What the records of an IN endpoint mean to take(). ROLE_NONE is zero, so clearing H.role with
// memset leaves the endpoints without a role, and their data is dropped.
enum role_t : uint8_t { ROLE_NONE, ROLE_CONSOLE, ROLE_DATA, ROLE_NOTIFY, ROLE_MSC, ROLE_HID };

// Pulling up leads to attached, a bus reset and its delay to enumerating, and the callback chain
// to configured or failed. A bus reset takes the last three back to attached; dropping the pull-up
// or the cable leads to detached.
enum class dev_state { detached, attached, enumerating, configured, failed };

// One control transfer, waiting or in progress. in_len is 0 for requests that send data to the
// device. done gets 0 or -EPIPE and may be empty when nobody needs the result.
struct ctrl_t {
    uint8_t setup[8];
    std::vector<uint8_t> out;
    uint16_t in_len;
    std::function<void(int status, const std::vector<uint8_t> &data)> done;
};

// One serial port. comm and data are interface numbers; the ep fields are endpoint numbers without
// the direction bit, and an ep_notify of 0 means that no such endpoint was found.
struct acm_t {
    uint8_t comm, data;
    uint8_t ep_notify, ep_in, ep_out;
    uint8_t str;
    std::string name;
};

// A timer carries either fn or idle_fn, and run_timers tells them apart by idle_fn. The time t
// belongs to the clock of the list that holds the timer: board time in H.timers, the computer's in
// H.real_timers.
struct host_timer_t {
    uint64_t t;
    std::function<void()> fn;  // from pump()
    void (*idle_fn)(void *);   // or from idle work
    void *arg;
};

// State with several lifetimes. forget_device clears what one enumeration learned, and
// sim_usb_host_board_starting also the clock and the board-time timers. The transcript, the
// pseudo-terminal, console input typed early and the real-time timers outlive both.
struct host_t {
    sim_usb_host_hooks_t hooks = {};
    int link_fd = -1;
    int bell_fd = -1;
    sim_usb_link_t *link = nullptr;
    // The host's clock (board time) and what it has promised.
    uint64_t now = 0;
    // The latest stamp given to a record on any ring. While the clock is held, the horizon reaches
    // HOLD_ALLOW_NS past it.
    uint64_t last_send = 0;
    uint64_t real_base = 0;
    bool held = false;
    // The host suspended the bus: no packets on it but endpoint 0's until it
    // resumes (the board's IN packets wait in their rings).
    bool suspended = false;
    uint64_t hold_point = 0;  // the board time the host holds the clock at
    int sync_depth = 0;       // synchronous exchanges in progress
    uint64_t horizon = UINT64_MAX;
    std::vector<host_timer_t> timers;
    std::vector<host_timer_t> real_timers;  // on the computer's clock (mono_ns)
    std::deque<std::pair<void (*)(void *), void *>> idle_due;
    // The bus.
    bool plugged = true;
    // Stamped into outgoing records and raised at a bus reset, so that take_all can tell records
    // from before the reset and drop them.
    uint8_t gen = 0;
    bool pullup = false;
    dev_state state = dev_state::detached;
    // Raised when a device is configured, when it goes and when a board starts. Synchronous calls
    // compare it with the value they began with, to see that their device is no longer the same
    // one. It is separate from gen, which counts bus resets.
    uint32_t generation = 0;
    uint16_t mps[SIM_USB_ENDPOINTS] = {};     // OUT endpoints
    uint16_t mps_in[SIM_USB_ENDPOINTS] = {};  // IN endpoints
    role_t role[SIM_USB_ENDPOINTS] = {};
    struct out_t {
        uint8_t kind;
        std::vector<uint8_t> data;
        uint64_t t;  // when it reaches the device
    };
    // Packets waiting for room in their ring. They keep the time they were queued with, so a full
    // ring does not change their stamp.
    std::deque<out_t> outq[SIM_USB_ENDPOINTS];
    uint64_t ring_last[SIM_USB_ENDPOINTS] = {};  // the last time stamped per ring
    uint64_t in_clock[SIM_USB_ENDPOINTS] = {};   // the time of the last record taken per IN ring
    // The record the host's current action answers (0: none given): its
    // records are stamped from it, not from whatever else the host has seen
    // meanwhile, so that a held run repeats.
    uint64_t cause = 0;
    uint32_t cause_eps = 0;  // ... or the latest of these IN rings' records
    // Control transfers, one at a time.
    std::deque<ctrl_t> ctrlq;
    bool ctrl_busy = false;
    ctrl_t ctrl;
    std::vector<uint8_t> ctrl_in;
    bool ctrl_status = false;  // the data stage is over: waiting for the status
    // What the device told.
    std::vector<uint8_t> dev_desc, cfg_desc, qualifier;
    std::map<uint8_t, std::string> strings;
    std::vector<acm_t> acms;
    int console = -1, data = -1;
    // Mass storage.
    bool msc = false;
    uint8_t msc_iface = 0, msc_in = 0, msc_out = 0;
    uint32_t msc_tag = 0;
    // HID.
    bool hid = false;
    uint8_t hid_iface = 0, hid_in = 0, hid_out = 0;
    uint16_t hid_rdesc_len = 0;
    std::vector<uint8_t> hid_rdesc;
    std::vector<hid_report_info_t> hid_reports;
    std::deque<std::string> hid_in_log;
    uint8_t leds = 0;
    uint8_t keys_down[6] = {};
    // The console and the data channel's pseudo-terminal.
    std::string console_pending;
    uint32_t console_put = 0;  // console bytes put in the ring since the board started
    uint32_t console_got = 0;  // and received from it
    int pty = -1;
    int pty_slave = -1;
    std::string pty_path;
    std::string pty_out;
    // The transcript.
    std::deque<std::string> log;
    void (*on_configured)() = nullptr;
    // Set by configured(), which runs inside the pump. The hook itself is called later from
    // sim_usb_host_idle_work, where it may start synchronous exchanges of its own.
    bool configured_pending = false;
};

host_t H;

// ---- The clock -------------------------------------------------------------------

uint64_t mono_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

bool virtual_clock() {
    return H.hooks.virtual_clock;
}

uint64_t clock_now() {
    return virtual_clock() ? H.now : mono_ns() - H.real_base;
}

void advance(uint64_t t) {
    // Time moves forward only. The rings are emptied one after another, so a record stamped 300
    // may be taken after one stamped 500; the clock then stays at 500.
    if (virtual_clock() && t > H.now) {
        H.now = t;
    }
}

// When the host's next record on ring ep reaches the device: its reaction
// time after the record it answers (the action's cause; for control
// transfers the last control record; else all it has seen), never before a
// record it sent earlier on that ring.
uint64_t send_time(unsigned ep) {
    uint64_t t;
    if (virtual_clock()) {
        uint64_t base = H.cause;
        if (base == 0 && H.cause_eps != 0) {
            // The latest record among the chosen rings counts. With cause_eps 0x0d these are rings
            // 0, 2 and 3; traffic on the others does not shift the stamp.
            for (unsigned i = 0; i < SIM_USB_ENDPOINTS; i++) {
                if ((H.cause_eps & (1u << i)) && H.in_clock[i] > base) {
                    base = H.in_clock[i];
                }
            }
        }
        if (base == 0) {
            base = ep == 0 ? H.in_clock[0] : H.now;
        }
        t = base + SIM_USB_HOST_LATENCY_NS;
    } else {
        t = clock_now();
    }
    // The board reads a ring in order, so stamps on it must not go back. If the last one was 900
    // and this reaction would come at 700, the record gets 900 too.
    if (t < H.ring_last[ep]) {
        t = H.ring_last[ep];
    }
    H.ring_last[ep] = t;
    if (t > H.last_send) {
        H.last_send = t;
    }
    return t;
}

// A timer ms after base (board time); its actions are caused at its time.
void add_timer(uint64_t base, uint64_t ms, std::function<void()> fn) {
    // The null idle_fn marks the action as one that run_timers calls directly, inside the pump.
    H.timers.push_back({base + ms * MS, std::move(fn), nullptr, nullptr});
}

// ---- The transcript ----------------------------------------------------------------

void logv(const char *fmt, va_list ap) {
    char buf[1024];
    // The time prefix is at most 23 characters, so n stays far below the buffer size. A message
    // too long for the rest is cut by vsnprintf.
    int n = snprintf(buf, sizeof buf, "t=%llu ", (unsigned long long)clock_now());
    vsnprintf(buf + n, sizeof buf - (size_t)n, fmt, ap);
    H.log.emplace_back(buf);
    if (H.log.size() > LOG_LINES) {
        H.log.pop_front();
    }
}

// The attribute lets the compiler check the arguments against the format string.
void logf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    logv(fmt, ap);
    va_end(ap);
}

std::string hex(const uint8_t *p, size_t n) {
    std::string s;
    // Room for a space, two digits and the terminating zero.
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        s += b;
    }
    return s;
}

// Console text for the transcript, with control bytes escaped.
std::string escaped(const uint8_t *p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        uint8_t c = p[i];
        char b[8];
        if (c == '\r') {
            s += "\\r";
        } else if (c == '\n') {
            s += "\\n";
        } else if (c == '\\') {
            // The backslash is doubled so that a typed "\n" can be told from an escaped newline.
            s += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            snprintf(b, sizeof b, "\\x%02x", c);
            s += b;
        } else {
            s += (char)c;
        }
    }
    return s;
}

// ---- Sending ---------------------------------------------------------------------

void queue_out(uint8_t ep, uint8_t kind, const uint8_t *data, size_t len) {
    // The stamp is taken here, while the cause of the packet is still known, and not when
    // flush_out finds room for it. A null pointer is fine with length 0 and gives an empty packet.
    H.outq[ep].push_back({kind, std::vector<uint8_t>(data, data + len), send_time(ep)});
}

// Splits a transfer into packets of the endpoint's size.
void queue_transfer(uint8_t ep, const uint8_t *data, size_t len) {
    // Endpoint 0 has no endpoint descriptor, so its entry stays 0 and packets of 64 bytes are
    // used.
    uint16_t mps = H.mps[ep] ? H.mps[ep] : 64;
    size_t off = 0;
    // The body runs at least once, so an empty transfer still sends one empty packet. With a size
    // of 64, 130 bytes go as 64, 64 and 2, and 128 bytes as 64 and 64 with no empty packet after
    // them.
    do {
        size_t n = len - off < mps ? len - off : mps;
        queue_out(ep, SIM_USB_DATA, data + off, n);
        off += n;
    } while (off < len);
}

// Moves queued packets into the rings as room allows; true when any moved.
bool flush_out() {
    bool moved = false;
    for (unsigned ep = 0; ep < SIM_USB_ENDPOINTS; ep++) {
        auto &q = H.outq[ep];
        // Endpoint 0 goes on while the bus is suspended, because the resume record itself travels
        // on its ring.
        while (!q.empty() && !(H.suspended && ep != 0)) {
            sim_usb_rec_t hdr = {};
            hdr.len = (uint16_t)q.front().data.size();
            hdr.kind = q.front().kind;
            // The generation is read now, not at queueing. That works because bus_reset empties
            // the queues before it raises gen: no packet from before the reset can leave with the
            // new number.
            hdr.gen = H.gen;
            hdr.t_ns = q.front().t;
            if (!sim_usb_ring_put(&H.link->out[ep], hdr, q.front().data.data())) {
                // The bit asks the board to report the next record it takes off this ring; that
                // event rings the host, which then comes back here. The packet stays at the front
                // of the queue, so the order is kept.
                H.link->host_wants_room.fetch_or(1u << ep, std::memory_order_seq_cst);
                break;
            }
            // Counted when the bytes enter the ring, not when they are queued;
            // sim_usb_host_console_settled compares this count with what has been read.
            if (H.console >= 0 && ep == H.acms[H.console].ep_out && hdr.kind == SIM_USB_DATA) {
                H.console_put += hdr.len;
            }
            q.pop_front();
            moved = true;
        }
    }
    return moved;
}

void drop_queues() {
    // Empties only the host's own queues. Records already in the shared rings are not taken back.
    for (auto &q : H.outq) {
        q.clear();
    }
}

// ---- Control transfers -------------------------------------------------------------

void ctrl(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint16_t length, std::vector<uint8_t> out,
          std::function<void(int, const std::vector<uint8_t> &)> done) {
    ctrl_t c;
    // The eight setup bytes, with the 16-bit fields low byte first: a value of 0x0302 is sent as
    // 02 03.
    c.setup[0] = type;
    c.setup[1] = req;
    c.setup[2] = (uint8_t)value;
    c.setup[3] = (uint8_t)(value >> 8);
    c.setup[4] = (uint8_t)index;
    c.setup[5] = (uint8_t)(index >> 8);
    c.setup[6] = (uint8_t)length;
    c.setup[7] = (uint8_t)(length >> 8);
    c.out = std::move(out);
    // Bit 7 of the type means device to host. Without it there is no data to collect, and
    // ctrl_start goes straight to waiting for the status.
    c.in_len = (type & 0x80) ? length : 0;
    c.done = std::move(done);
    // Only queues the transfer. It starts from ctrl_start when the ones before it are over, so
    // callbacks may call this function freely.
    H.ctrlq.push_back(std::move(c));
}

// Starts the next transfer if none is running. The pump calls it each round, and ctrl_end calls it
// so that a chain of transfers goes on without waiting for another round.
void ctrl_start() {
    if (H.ctrl_busy || H.ctrlq.empty()) {
        return;
    }
    H.ctrl = std::move(H.ctrlq.front());
    H.ctrlq.pop_front();
    H.ctrl_busy = true;
    H.ctrl_in.clear();
    // A request without IN data waits only for the device's empty status packet. Its OUT data, if
    // any, is queued right behind the setup packet.
    H.ctrl_status = H.ctrl.in_len == 0;
    queue_out(0, SIM_USB_SETUP, H.ctrl.setup, 8);
    if (!H.ctrl.out.empty()) {
        queue_transfer(0, H.ctrl.out.data(), H.ctrl.out.size());
    }
}

// Moves the transfer and its data out of H and clears ctrl_busy before the callback runs, so the
// callback finds the host free and can queue a follow-up without disturbing the data it was given.
void ctrl_end(int status) {
    ctrl_t c = std::move(H.ctrl);
    std::vector<uint8_t> data = std::move(H.ctrl_in);
    H.ctrl_busy = false;
    logf("control %s -> %s%s%s", hex(c.setup, 8).c_str(), status == 0 ? "ok" : "stall", data.empty() ? "" : " ",
         hex(data.data(), data.size()).c_str());
    if (c.done) {
        c.done(status, data);
    }
    ctrl_start();
}

void ctrl_record(const sim_usb_rec_t *rec, const uint8_t *data) {
    // A record with no transfer in progress, such as a late answer to one that was dropped, is
    // ignored.
    if (!H.ctrl_busy) {
        return;
    }
    if (rec->kind == SIM_USB_STALL) {
        ctrl_end(-EPIPE);
        return;
    }
    if (rec->kind != SIM_USB_DATA) {
        return;
    }
    if (!H.ctrl_status) {
        H.ctrl_in.insert(H.ctrl_in.end(), data, data + rec->len);
        // The data stage ends with the full length or with a packet shorter than 64 bytes. A
        // string asked for with 255 bytes that is 34 long ends with its first packet.
        if (H.ctrl_in.size() >= H.ctrl.in_len || rec->len < 64) {
            // The status stage: a zero-length OUT packet.
            queue_out(0, SIM_USB_DATA, nullptr, 0);
            ctrl_end(0);
        }
        return;
    }
    // For a request without IN data, the device's empty packet is the status and ends it; data of
    // any other length is passed over.
    if (rec->len == 0) {
        ctrl_end(0);
    }
}

// ---- Enumeration -------------------------------------------------------------------

void enumeration_failed(const char *step) {
    logf("enumeration failed: %s", step);
    // The state stays failed until a bus reset, a detach or a new board. wait_until gives up when
    // it sees it.
    H.state = dev_state::failed;
}

void get_descriptor(uint8_t type, uint8_t index, uint16_t lang, uint16_t length,
                    std::function<void(int, const std::vector<uint8_t> &)> done) {
    // The descriptor type goes into the high byte of the value and the index into the low one:
    // type 3 with index 2 is 0x0302.
    ctrl(0x80, 0x06, (uint16_t)(type << 8 | index), lang, length, {}, std::move(done));
}

// Reads the configuration: functions and their endpoints.
void parse_config() {
    H.acms.clear();
    H.msc = H.hid = false;
    // The roles are only cleared here. name_functions sets them later, once the interface strings
    // are known.
    memset(H.role, 0, sizeof H.role);
    const std::vector<uint8_t> &d = H.cfg_desc;
    uint8_t cls = 0, sub = 0;
    uint8_t iface = 0;
    size_t i = 0;
    // Each descriptor starts with its own length. A length below 2 or one that runs past the end
    // stops the walk, so damaged data can neither loop for ever nor be read out of bounds.
    while (i + 2 <= d.size() && d[i] >= 2 && i + d[i] <= d.size()) {
        const uint8_t *p = &d[i];
        if (p[1] == 0x04 && p[0] >= 9) {
            iface = p[2];
            // cls and sub stay set for the descriptors that follow, because endpoint and class
            // descriptors belong to the interface before them.
            cls = p[5];
            sub = p[6];
            // A communications interface opens a new port. The data interface after it, and the
            // endpoints of both, are added to the port opened last, so this relies on their order
            // in the configuration.
            if (cls == 0x02 && sub == 0x02) {
                acm_t a = {};
                a.comm = iface;
                a.str = p[8];
                H.acms.push_back(a);
            } else if (cls == 0x0A && !H.acms.empty()) {
                H.acms.back().data = iface;
            } else if (cls == 0x08) {
                H.msc = true;
                H.msc_iface = iface;
            } else if (cls == 0x03) {
                H.hid = true;
                H.hid_iface = iface;
            }
        } else if (p[1] == 0x21 && cls == 0x03 && p[0] >= 9) {
            H.hid_rdesc_len = (uint16_t)(p[7] | p[8] << 8);
        } else if (p[1] == 0x05 && p[0] >= 7) {
            uint8_t ep = p[2], type = p[3] & 3;
            // The size is sent low byte first, and the mask keeps its lower 11 bits: 00 02 gives
            // 512.
            uint16_t mps = (uint16_t)((p[4] | p[5] << 8) & 0x7ff);
            // The low four bits are the number and bit 7 the direction: 0x81 is IN endpoint 1. A
            // number beyond the ring tables is skipped below.
            uint8_t n = ep & 0x0f;
            bool in = (ep & 0x80) != 0;
            if (n < SIM_USB_ENDPOINTS) {
                (in ? H.mps_in : H.mps)[n] = mps;
                if (cls == 0x02 && !H.acms.empty() && in && type == 3) {
                    H.acms.back().ep_notify = n;
                } else if (cls == 0x0A && !H.acms.empty()) {
                    (in ? H.acms.back().ep_in : H.acms.back().ep_out) = n;
                } else if (cls == 0x08) {
                    (in ? H.msc_in : H.msc_out) = n;
                } else if (cls == 0x03) {
                    (in ? H.hid_in : H.hid_out) = n;
                }
            }
        }
        i += d[i];
    }
}

// Which serial port is the console and which the data channel: by their
// interface strings, else in their order.
void name_functions() {
    H.console = H.data = -1;
    // First pass: ports that carry one of the two known names get their place, whatever their
    // order.
    for (size_t k = 0; k < H.acms.size(); k++) {
        acm_t &a = H.acms[k];
        auto it = H.strings.find(a.str);
        a.name = it != H.strings.end() ? it->second : "";
        if (a.name == "Velorin Console" && H.console < 0) {
            H.console = (int)k;
        } else if (a.name == "Velorin Data" && H.data < 0) {
            H.data = (int)k;
        }
    }
    // Second pass: places still free go to ports without a name, in order. Two unnamed ports
    // become console and data channel; a port with some other name is not picked.
    for (size_t k = 0; k < H.acms.size(); k++) {
        if (H.console < 0 && (int)k != H.data && H.acms[k].name.empty()) {
            H.console = (int)k;
        } else if (H.data < 0 && (int)k != H.console && H.acms[k].name.empty()) {
            H.data = (int)k;
        }
    }
    memset(H.role, 0, sizeof H.role);
    for (size_t k = 0; k < H.acms.size(); k++) {
        const acm_t &a = H.acms[k];
        // A port that is neither console nor data channel has no role, so what it sends is dropped
        // in take().
        H.role[a.ep_in] = (int)k == H.console ? ROLE_CONSOLE : (int)k == H.data ? ROLE_DATA : ROLE_NONE;
        if (a.ep_notify != 0) {
            H.role[a.ep_notify] = ROLE_NOTIFY;
        }
    }
    if (H.msc) {
        H.role[H.msc_in] = ROLE_MSC;
    }
    if (H.hid) {
        H.role[H.hid_in] = ROLE_HID;
    }
}

void open_pty() {
    // The terminal is kept when the device goes and comes back, so programs that have it open keep
    // the same path.
    if (H.pty >= 0) {
        return;
    }
    // Non-blocking, so that a full or empty terminal cannot stall the pump.
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
        if (m >= 0) {
            close(m);
        }
        return;
    }
    const char *name = ptsname(m);
    if (name == nullptr) {
        close(m);
        return;
    }
    H.pty_path = name;
    // The bench keeps the terminal side open too, so that the channel lives
    // while programs come and go on it; the line is raw, byte for byte.
    H.pty_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (H.pty_slave >= 0) {
        termios t;
        if (tcgetattr(H.pty_slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(H.pty_slave, TCSANOW, &t);
        }
    }
    H.pty = m;
    char line[512];
    snprintf(line, sizeof line, "velorin: USB data channel on %s\n", H.pty_path.c_str());
    if (H.hooks.kernel_log != nullptr) {
        H.hooks.kernel_log(line);
    }
}

void configured() {
    H.state = dev_state::configured;
    // A new configuration counts as a change too: whatever was begun under the earlier number is
    // over.
    H.generation++;
    logf("configured: %zu serial port(s), drive %s, HID %s", H.acms.size(), H.msc ? "yes" : "no",
         H.hid ? "yes" : "no");
    if (H.data >= 0) {
        open_pty();
    }
    // Input typed before the device was ready goes out now, ahead of anything typed later.
    if (H.console >= 0 && !H.console_pending.empty()) {
        const acm_t &a = H.acms[H.console];
        queue_transfer(a.ep_out, (const uint8_t *)H.console_pending.data(), H.console_pending.size());
        H.console_pending.clear();
    }
    H.configured_pending = true;
}

// After SET_CONFIGURATION: open the serial ports (line coding, DTR and
// RTS), ask the drive for its units, read the HID report descriptor.
void setup_functions() {
    static const std::vector<uint8_t> coding = {0x00, 0xC2, 0x01, 0x00, 0, 0, 8};
    // These transfers have no callback, so a device that stalls one is still configured. They run
    // in the order they are queued, which is why the callback of the last transfer below can stand
    // for the end of the whole set-up.
    for (const acm_t &a : H.acms) {
        ctrl(0x21, 0x20, 0, a.comm, 7, coding, nullptr);
        ctrl(0x21, 0x22, 0x0003, a.comm, 0, {}, nullptr);
    }
    if (H.msc) {
        ctrl(0xA1, 0xFE, 0, H.msc_iface, 1, {}, nullptr);
    }
    if (!H.hid) {
        // The device's status ends the set-up.
        ctrl(0x80, 0x00, 0, 0, 2, {}, [](int, const std::vector<uint8_t> &) { configured(); });
        return;
    }
    // The length comes from the HID descriptor that parse_config read. A report descriptor that
    // cannot be read is only noted in the transcript, and the set-up goes on without it.
    ctrl(0x81, 0x06, 0x2200, H.hid_iface, H.hid_rdesc_len, {}, [](int st, const std::vector<uint8_t> &d) {
        H.hid_rdesc = d;
        if (st != 0 || !hid_report_parse(d.data(), d.size(), &H.hid_reports)) {
            logf("HID report descriptor unreadable");
        }
        // No repeats of unchanged reports.
        ctrl(0x21, 0x0A, 0, H.hid_iface, 0, {}, [](int, const std::vector<uint8_t> &) { configured(); });
    });
}

void fetch_strings(std::vector<uint8_t> indexes, size_t k) {
    // Index 0 means that the device has no such string.
    while (k < indexes.size() && indexes[k] == 0) {
        k++;
    }
    // With the last string read, the ports can be named. Only after that is the configuration set,
    // and setup_functions follows from its callback.
    if (k >= indexes.size()) {
        name_functions();
        ctrl(0x00, 0x09, 1, 0, 0, {}, [](int st, const std::vector<uint8_t> &) {
            if (st != 0) {
                enumeration_failed("set configuration");
                return;
            }
            setup_functions();
        });
        return;
    }
    uint8_t idx = indexes[k];
    // The captures are copies, since the callback runs long after this call has returned. Each
    // step queues just one transfer and returns, so the chain does not deepen the stack.
    get_descriptor(0x03, idx, 0x0409, 255, [indexes, k, idx](int st, const std::vector<uint8_t> &d) {
        // A string the device refuses is left out, and the chain goes on with the next index.
        if (st == 0 && d.size() >= 2) {
            std::string s;
            // The text starts after two header bytes, two bytes per character, and ends at the
            // declared or the received length, whichever is shorter. 04 03 41 00 gives "A"; a
            // character outside ASCII becomes '?'.
            for (size_t i = 2; i + 1 < d.size() && i < d[0]; i += 2) {
                s += d[i + 1] == 0 && d[i] < 0x80 ? (char)d[i] : '?';
            }
            H.strings[idx] = s;
        }
        fetch_strings(indexes, k + 1);
    });
}

// Starts the chain that reads the device. Each callback checks its answer and queues the next
// step: address, descriptors, strings, then the configuration. A refused or short answer to a step
// the host needs ends in enumeration_failed.
void enumerate() {
    H.state = dev_state::enumerating;
    get_descriptor(0x01, 0, 0, 64, [](int st, const std::vector<uint8_t> &d) {
        if (st != 0 || d.size() < 8) {
            enumeration_failed("device descriptor");
            return;
        }
        ctrl(0x00, 0x05, ADDRESS, 0, 0, {}, [](int st2, const std::vector<uint8_t> &) {
            if (st2 != 0) {
                enumeration_failed("set address");
                return;
            }
            // Gives the device 2 ms to take up its address, counted from its last record on
            // endpoint 0 and not from the moment the host looked.
            add_timer(H.in_clock[0], 2, [] {
                get_descriptor(0x01, 0, 0, 18, [](int st3, const std::vector<uint8_t> &dd) {
                    if (st3 != 0 || dd.size() < 18) {
                        enumeration_failed("device descriptor");
                        return;
                    }
                    H.dev_desc = dd;
                    // No failure check here: a device without a qualifier answers with a stall,
                    // which leaves the field empty. The next request is queued at once and waits
                    // its turn.
                    get_descriptor(0x06, 0, 0, 10, [](int, const std::vector<uint8_t> &q) { H.qualifier = q; });
                    get_descriptor(0x02, 0, 0, 9, [](int st4, const std::vector<uint8_t> &c) {
                        if (st4 != 0 || c.size() < 9) {
                            enumeration_failed("configuration descriptor");
                            return;
                        }
                        // The first nine bytes tell the full length, low byte first: 4B 00 is 75.
                        // The second request then asks for exactly that much.
                        uint16_t total = (uint16_t)(c[2] | c[3] << 8);
                        get_descriptor(0x02, 0, 0, total, [](int st5, const std::vector<uint8_t> &full) {
                            if (st5 != 0) {
                                enumeration_failed("configuration descriptor");
                                return;
                            }
                            H.cfg_desc = full;
                            parse_config();
                            std::vector<uint8_t> idx = {H.dev_desc[14], H.dev_desc[15], H.dev_desc[16]};
                            if (H.cfg_desc.size() >= 7) {
                                idx.push_back(H.cfg_desc[6]);
                            }
                            for (const acm_t &a : H.acms) {
                                idx.push_back(a.str);
                            }
                            // Interface strings of the other functions.
                            const std::vector<uint8_t> &d2 = H.cfg_desc;
                            // The bound of nine bytes keeps d2[i + 8] inside the data for any
                            // descriptor type. An interface descriptor is nine bytes long itself,
                            // so none is missed at the end.
                            for (size_t i = 0; i + 9 <= d2.size() && d2[i] >= 2; i += d2[i]) {
                                if (d2[i + 1] == 0x04 && d2[i + 8] != 0 &&
                                    std::find(idx.begin(), idx.end(), d2[i + 8]) == idx.end()) {
                                    idx.push_back(d2[i + 8]);
                                }
                            }
                            // The answer is not used: fetch_strings asks for one fixed language,
                            // whatever the device lists, and runs even when this request fails.
                            get_descriptor(0x03, 0, 0, 255, [idx](int, const std::vector<uint8_t> &) {
                                fetch_strings(idx, 0);
                            });
                        });
                    });
                });
            });
        });
    });
}

// Drops what was learned about the device and all queued traffic. Callbacks of dropped control
// transfers do not run, so their callers have to watch H.generation or give up in time. state,
// gen, generation and the timers are left to the caller.
void forget_device() {
    H.ctrlq.clear();
    H.ctrl_busy = false;
    H.ctrl_in.clear();
    drop_queues();
    H.acms.clear();
    H.console = H.data = -1;
    H.msc = H.hid = false;
    memset(H.role, 0, sizeof H.role);
    memset(H.mps, 0, sizeof H.mps);
    memset(H.mps_in, 0, sizeof H.mps_in);
    H.strings.clear();
    H.dev_desc.clear();
    H.cfg_desc.clear();
    H.qualifier.clear();
    H.hid_reports.clear();
    H.leds = 0;
    memset(H.keys_down, 0, sizeof H.keys_down);
    H.pty_out.clear();
}

// The order matters: the queues are emptied first, then the generation is raised, then the reset
// is queued, so that it is the first record to carry the new number.
void bus_reset() {
    forget_device();
    H.suspended = false;
    if (H.state == dev_state::configured || H.state == dev_state::enumerating || H.state == dev_state::failed) {
        H.state = dev_state::attached;  // enumerated again after the reset
    }
    H.gen++;
    uint8_t speed = SIM_USB_SPEED_HIGH;
    queue_out(0, SIM_USB_RESET, &speed, 1);
    logf("bus reset (high speed)");
    // queue_out has just stored the reset's stamp in ring_last[0], so the 10 ms count from the
    // time the device sees the reset.
    add_timer(H.ring_last[0], 10, [] { enumerate(); });
}

void attached() {
    H.state = dev_state::attached;
    logf("device attached");
    // Debounce, as hosts do, then reset the bus.
    add_timer(virtual_clock() ? H.link->board_event_ns.load() : clock_now(), 100, [] {
        // The device may have gone, or been reset by a command, during the delay.
        if (H.state == dev_state::attached && H.pullup) {
            bus_reset();
        }
    });
}

// The raised generation ends synchronous calls still waiting for this device.
void detached() {
    logf("device detached");
    H.suspended = false;
    forget_device();
    H.state = dev_state::detached;
    H.generation++;
}

// ---- What the device sends ------------------------------------------------------------

// Keyboard reports: a newly pressed lock key toggles its LED, and the host
// tells the keyboard (as an operating system does for every keyboard).
void keyboard_report(uint8_t id, const uint8_t *r, size_t n) {
    // The report has to hold the two leading bytes and the six key places that are read below.
    if (n < 8) {
        return;
    }
    uint8_t leds = H.leds;
    for (size_t k = 2; k < 8; k++) {
        uint8_t key = r[k];
        // Only a key missing from the previous report is newly pressed. If 0x39 stands in two
        // reports in a row, its LED bit changes once.
        bool was = std::find(H.keys_down, H.keys_down + 6, key) != H.keys_down + 6;
        if (was || key == 0) {
            continue;
        }
        if (key == 0x53) {
            leds ^= 0x01;
        } else if (key == 0x39) {
            leds ^= 0x02;
        } else if (key == 0x47) {
            leds ^= 0x04;
        }
    }
    // Stored after the loop, because the loop compares against the report before this one.
    memcpy(H.keys_down, r + 2, 6);
    if (leds != H.leds) {
        H.leds = leds;
        // The packet starts with the report id when the device uses ids; otherwise the id byte is
        // skipped and just the LED byte is sent.
        uint8_t out[2] = {id, leds};
        size_t len = id != 0 ? 2 : 1;
        logf("hid out %s (keyboard LEDs)", hex(id != 0 ? out : out + 1, len).c_str());
        queue_out(H.hid_out, SIM_USB_DATA, id != 0 ? out : out + 1, len);
    }
}

void hid_record(const uint8_t *data, size_t n) {
    std::string line = hex(data, n);
    logf("hid in %s", line.c_str());
    H.hid_in_log.push_back(line);
    if (H.hid_in_log.size() > 1000) {
        H.hid_in_log.pop_front();
    }
    // If any report has an id, the first byte of a packet is the id. Without ids, the packet is
    // all data and belongs to report 0.
    bool ids = std::any_of(H.hid_reports.begin(), H.hid_reports.end(), [](const hid_report_info_t &r) {
        return r.id != 0;
    });
    uint8_t id = ids && n > 0 ? data[0] : 0;
    for (const hid_report_info_t &r : H.hid_reports) {
        if (r.id == id && r.usage_page == 0x01 && r.usage == 0x06) {
            keyboard_report(id, ids ? data + 1 : data, ids ? n - 1 : n);
        }
    }
}

// Mass storage: what the bulk IN endpoint brought for the command in
// progress.
struct msc_xfer_t {
    bool active = false;
    bool data_in = false;
    uint8_t *buf = nullptr;
    uint32_t len = 0, got = 0;
    bool data_done = false;
    bool stalled_in = false, stalled_out = false;
    bool have_csw = false;
    bool bad_csw = false;
    uint8_t csw[13] = {};
};
// The one mass-storage command in progress. buf belongs to the caller of scsi_once, so active must
// be false once that call returns: msc_record then ignores late records and does not write to the
// buffer.
msc_xfer_t M;

void msc_record(const sim_usb_rec_t *rec, const uint8_t *data) {
    if (!M.active) {
        return;
    }
    if (rec->kind == SIM_USB_STALL) {
        if (rec->flags & SIM_USB_FLAG_OUT) {
            M.stalled_out = true;
        } else {
            M.stalled_in = true;
            // A stall on the IN side also ends the data phase: what comes after the halt is
            // cleared is the status.
            M.data_done = true;
        }
        return;
    }
    if (M.data_in && !M.data_done) {
        // Copies no more than the caller's buffer has left. With len 512 and got 500, a 64-byte
        // packet adds 12 bytes and the rest is dropped.
        uint32_t n = rec->len < M.len - M.got ? rec->len : M.len - M.got;
        if (n > 0) {
            memcpy(M.buf + M.got, data, n);
        }
        M.got += n;
        // Data ends with a packet shorter than the endpoint's size or with a full buffer.
        if (rec->len < H.mps_in[H.msc_in] || M.got >= M.len) {
            M.data_done = true;
        }
        return;
    }
    // After the data, one record of 13 bytes is the status. Another length, or a second status,
    // marks the exchange as broken, and scsi_once then resets the function.
    if (rec->len == 13 && !M.have_csw) {
        memcpy(M.csw, data, 13);
        M.have_csw = true;
    } else {
        M.bad_csw = true;
    }
}

// Takes one record off IN ring ep; false when it has to wait (the data
// channel's terminal is full).
bool take(unsigned ep, const sim_usb_rec_t *rec) {
    // The payload lies in the ring directly behind its header, so it must be used or copied before
    // the record is popped.
    const uint8_t *data = reinterpret_cast<const uint8_t *>(rec + 1);
    if (ep == 0) {
        ctrl_record(rec, data);
        return true;
    }
    // A stall of an OUT endpoint arrives on the IN ring of the same number. It is handled before
    // the switch because the roles describe IN endpoints.
    if (rec->kind == SIM_USB_STALL && (rec->flags & SIM_USB_FLAG_OUT)) {
        if (ep == H.msc_out) {
            msc_record(rec, data);
        }
        logf("endpoint %02x stalled", ep);
        return true;
    }
    switch (H.role[ep]) {
        case ROLE_CONSOLE:
            if (rec->kind == SIM_USB_DATA && rec->len > 0) {
                logf("console %s", escaped(data, rec->len).c_str());
                H.console_got += rec->len;
                H.hooks.console_out((const char *)data, rec->len);
            }
            return true;
        case ROLE_DATA:
            if (rec->kind == SIM_USB_DATA && rec->len > 0) {
                // With more than 65536 bytes waiting for the terminal, the record stays in the
                // ring. The board then sees it as not taken, which slows the sender down instead
                // of losing data.
                if (H.pty_out.size() > 65536) {
                    return false;
                }
                H.pty_out.append((const char *)data, rec->len);
            }
            return true;
        case ROLE_MSC:
            msc_record(rec, data);
            return true;
        case ROLE_HID:
            if (rec->kind == SIM_USB_DATA) {
                hid_record(data, rec->len);
            }
            return true;
        // Notifications and endpoints without a role are accepted and dropped; refusing them would
        // leave their ring blocked.
        default:
            return true;
    }
}

void write_pty() {
    while (H.pty >= 0 && !H.pty_out.empty()) {
        ssize_t w = write(H.pty, H.pty_out.data(), H.pty_out.size());
        // The terminal takes no more for now. The rest stays in pty_out, and sim_usb_host_pollfds
        // asks to be woken when there is room.
        if (w <= 0) {
            return;
        }
        H.pty_out.erase(0, (size_t)w);
    }
}

bool take_all() {
    bool took = false;
    for (unsigned ep = 0; ep < SIM_USB_ENDPOINTS; ep++) {
        if (H.suspended && ep != 0) {
            continue;
        }
        sim_usb_ring_t *r = &H.link->in[ep];
        while (const sim_usb_rec_t *rec = sim_usb_ring_peek(r)) {
            // The clock moves to the record's time before the record is handled, so that
            // transcript lines and answers carry that time.
            advance(rec->t_ns);
            if (rec->t_ns > H.in_clock[ep]) {
                H.in_clock[ep] = rec->t_ns;
            }
            // Sent before the device took the last bus reset: popped without being looked at.
            if (rec->gen != H.gen) {
                sim_usb_ring_pop(r);
                took = true;
                continue;
            }
            if (!take(ep, rec)) {
                break;
            }
            sim_usb_ring_pop(r);
            took = true;
        }
    }
    write_pty();
    return took;
}

void run_timers() {
    uint64_t now = clock_now();
    for (;;) {
        // The earliest timer is looked up anew each time, because an action may have added or
        // removed some.
        auto it = std::min_element(H.timers.begin(), H.timers.end(),
                                   [](const host_timer_t &a, const host_timer_t &b) { return a.t < b.t; });
        if (it == H.timers.end() || it->t > now) {
            return;
        }
        // Moved out and erased before it runs: an action that adds a timer may move the vector's
        // storage.
        host_timer_t t = std::move(*it);
        H.timers.erase(it);
        if (t.idle_fn != nullptr) {
            // Only noted here and run later by sim_usb_host_idle_work, outside the pump.
            H.idle_due.emplace_back(t.idle_fn, t.arg);
        } else {
            uint64_t saved = H.cause;
            // Records sent by the action are stamped from the time the timer was due. A timer for
            // 10 ms that is handled when the clock shows 12 still answers from 10.
            H.cause = t.t;
            t.fn();
            H.cause = saved;
        }
    }
}

uint64_t next_timer() {
    // Without timers this stays at the largest value, which reads as no limit.
    uint64_t t = UINT64_MAX;
    for (const host_timer_t &x : H.timers) {
        t = std::min(t, x.t);
    }
    return t;
}

// The host's horizon: its next timer; while it holds the clock, the hold
// point, or the board's time to answer the host's last record. Nothing
// here depends on where the board stopped, so that held runs repeat.
void publish_horizon() {
    uint64_t h = UINT64_MAX;
    if (virtual_clock()) {
        h = next_timer();
        if (H.held) {
            // With the hold point at 50 ms and the last record stamped 49 ms, the board may run to
            // 51 ms, or to the next timer if that comes sooner.
            h = std::min(h, std::max(H.hold_point, H.last_send + HOLD_ALLOW_NS));
        }
    }
    // Stored only when it changed; pump_rounds takes a moved horizon as a reason to ring the board
    // and look again.
    if (h != H.horizon) {
        H.horizon = h;
        H.link->host_horizon_ns.store(h, std::memory_order_release);
    }
}

// ---- Commands ---------------------------------------------------------------------

bool pump_rounds(const std::function<bool()> *cond);

// Pumps until cond holds; false when the device went away, the board
// stopped, or nothing moved for a long while.
bool wait_until(const std::function<bool()> &cond) {
    struct depth_t {
        depth_t() { H.sync_depth++; }
        ~depth_t() { H.sync_depth--; }
    } depth;
    // Measured on the computer's clock, since board time may stand still while the host waits.
    uint64_t idle_since = mono_ns();
    uint32_t seen = H.link->board_sent.load();
    for (;;) {
        if (pump_rounds(&cond)) {
            return true;
        }
        if (H.state == dev_state::detached || H.state == dev_state::failed ||
            (H.hooks.board_running != nullptr && !H.hooks.board_running())) {
            return false;
        }
        uint32_t s = H.link->board_sent.load();
        if (s != seen) {
            seen = s;
            // Whatever the board sends starts the waiting time again, so a slow but active device
            // is not given up.
            idle_since = mono_ns();
        } else if (H.held && H.link->board_waiting.load() == 2 && mono_ns() - idle_since > 200ull * MS &&
                   H.link->board_now_ns.load() >= H.horizon) {
            // The board needed more than its allowance to answer: let it on
            // (this run is no longer exactly repeatable).
            logf("held clock: the board needed more time");
            H.hold_point = H.horizon + HOLD_ALLOW_NS;
            idle_since = mono_ns();
        } else if (mono_ns() - idle_since > 20000ull * MS) {
            logf("the device does not answer");
            return false;
        }
        int ms = sim_usb_host_timeout_ms();
        pollfd p = {H.bell_fd, POLLIN, 0};
        // Asleep until the board rings: it must know, as the host has not
        // told it what it took in (see pump_rounds).
        H.link->host_listening.store(1, std::memory_order_seq_cst);
        // Checked again after host_listening is set. The board raises its count first and then
        // looks at the flag, so either the host sees the new count here or the board sees the flag
        // and rings.
        if (H.link->board_sent.load(std::memory_order_seq_cst) == s) {
            // At most 50 ms, so that a stopped board or the time limit is noticed even when
            // nothing rings.
            poll(&p, 1, ms < 0 || ms > 50 ? 50 : ms);
        }
        H.link->host_listening.store(0, std::memory_order_seq_cst);
        if (p.revents & POLLIN) {
            uint64_t v;
            ssize_t r = read(H.bell_fd, &v, sizeof v);
            (void)r;
        }
    }
}

// Runs one control transfer to its end. Returns 0 when the device accepted it, -EPIPE when it
// stalled and -1 when no answer came or the device changed meanwhile; *in is written only when
// there was an answer.
int ctrl_sync(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint16_t length, std::vector<uint8_t> out,
              std::vector<uint8_t> *in) {
    // The answer may come after this call gave up: it lands in a record of
    // its own.
    struct answer_t {
        bool done = false;
        int status = -1;
        std::vector<uint8_t> data;
    };
    auto answer = std::make_shared<answer_t>();
    uint32_t gen = H.generation;
    ctrl(type, req, value, index, length, std::move(out), [answer](int st, const std::vector<uint8_t> &d) {
        answer->done = true;
        answer->status = st;
        answer->data = d;
    });
    if (!wait_until([&] { return answer->done || H.generation != gen; }) || !answer->done) {
        return -1;
    }
    if (in != nullptr) {
        *in = answer->data;
    }
    return answer->status;
}

bool parse_hex(const std::string &s, std::vector<uint8_t> *out) {
    out->clear();
    std::string digits;
    for (char c : s) {
        // Separators may stand anywhere: "02:00-ff" gives three bytes. An odd number of digits is
        // refused, and an empty text gives no bytes and succeeds.
        if (c != ':' && c != '-' && c != ' ') {
            digits += c;
        }
    }
    if (digits.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        char b[3] = {digits[i], digits[i + 1], 0};
        char *end;
        long v = strtol(b, &end, 16);
        if (*end != 0) {
            return false;
        }
        out->push_back((uint8_t)v);
    }
    return true;
}

bool parse_num(const std::string &s, uint32_t *out) {
    char *end;
    errno = 0;
    // Base 0 accepts the C forms: "0x10" is 16 and "010" is 8. The checks below refuse an empty
    // text, trailing characters and values beyond 32 bits.
    unsigned long v = strtoul(s.c_str(), &end, 0);
    if (s.empty() || *end != 0 || errno != 0 || v > 0xffffffffu) {
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

const char *state_name() {
    switch (H.state) {
        case dev_state::detached:
            return H.plugged ? "waiting for the device" : "unplugged";
        case dev_state::attached:
            return "attached";
        case dev_state::enumerating:
            return "enumerating";
        case dev_state::configured:
            return H.suspended ? "configured, suspended" : "configured";
        default:
            return "enumeration failed";
    }
}

// w[0] is the command word and n counts it too. False means that the reply holds an error text and
// not a result.
bool cmd_usb(const std::string *w, int n, std::string *reply) {
    char buf[512];
    if (n == 1) {
        snprintf(buf, sizeof buf, "cable %s\nstate %s\n", H.plugged ? "plugged" : "unplugged", state_name());
        *reply = buf;
        if (H.state == dev_state::configured) {
            snprintf(buf, sizeof buf, "speed high\naddress %u\nconfiguration 1\n", ADDRESS);
            *reply += buf;
            for (size_t k = 0; k < H.acms.size(); k++) {
                const acm_t &a = H.acms[k];
                bool data = (int)k == H.data;
                snprintf(buf, sizeof buf, "%s interface %u \"%s\"%s%s\n", (int)k == H.console ? "console" : "serial",
                         a.comm, a.name.c_str(), data ? " on " : "", data ? H.pty_path.c_str() : "");
                *reply += buf;
            }
            if (H.msc) {
                snprintf(buf, sizeof buf, "drive interface %u\n", H.msc_iface);
                *reply += buf;
            }
            if (H.hid) {
                snprintf(buf, sizeof buf, "hid interface %u", H.hid_iface);
                *reply += buf;
                for (const hid_report_info_t &r : H.hid_reports) {
                    snprintf(buf, sizeof buf, " report %u (in %u, out %u)", r.id, r.in_bits / 8, r.out_bits / 8);
                    *reply += buf;
                }
                *reply += "\n";
            }
        }
        if (!H.pty_path.empty() && H.data < 0) {
            *reply += "data channel " + H.pty_path + " (not on the device now)\n";
        }
        snprintf(buf, sizeof buf, "clock %s at %llu ns\n", !virtual_clock() ? "real" : H.held ? "held" : "free",
                 (unsigned long long)clock_now());
        *reply += buf;
        return true;
    }
    if (n == 2 && w[1] == "descriptors") {
        if (H.dev_desc.empty()) {
            *reply = "no device descriptors yet";
            return false;
        }
        *reply = "device " + hex(H.dev_desc.data(), H.dev_desc.size()) + "\n";
        if (!H.qualifier.empty()) {
            *reply += "qualifier " + hex(H.qualifier.data(), H.qualifier.size()) + "\n";
        }
        *reply += "configuration " + hex(H.cfg_desc.data(), H.cfg_desc.size()) + "\n";
        for (const auto &s : H.strings) {
            snprintf(buf, sizeof buf, "string %u \"%s\"\n", s.first, s.second.c_str());
            *reply += buf;
        }
        if (!H.hid_rdesc.empty()) {
            *reply += "hid-report " + hex(H.hid_rdesc.data(), H.hid_rdesc.size()) + "\n";
        }
        return true;
    }
    if ((n == 2 || n == 3) && w[1] == "log") {
        if (n == 3 && w[2] == "clear") {
            H.log.clear();
            return true;
        }
        for (const std::string &l : H.log) {
            *reply += l;
            *reply += '\n';
        }
        return true;
    }
    if (n == 2 && (w[1] == "unplug" || w[1] == "plug")) {
        H.plugged = w[1] == "plug";
        // Stored before the board is rung, so that it finds the new state when it looks. On
        // plugging in, nothing else happens here: the pump acts when the pull-up changes.
        H.link->vbus.store(H.plugged ? 1 : 0, std::memory_order_release);
        logf("cable %s", H.plugged ? "plugged in" : "unplugged");
        if (!H.plugged && H.state != dev_state::detached) {
            detached();
        }
        H.hooks.ring_board();
        return true;
    }
    if (n == 2 && w[1] == "reset") {
        if (!H.pullup) {
            *reply = "no device on the bus";
            return false;
        }
        bus_reset();
        sim_usb_host_pump();
        return true;
    }
    if (n == 2 && (w[1] == "suspend" || w[1] == "resume")) {
        queue_out(0, w[1] == "suspend" ? SIM_USB_SUSPEND : SIM_USB_RESUME, nullptr, 0);
        // Set after the record is queued and before the pump. The record still goes out because
        // endpoint 0 is exempt, while packets of the other endpoints now wait.
        H.suspended = w[1] == "suspend";
        logf("bus %s", w[1] == "suspend" ? "suspended" : "resumed");
        sim_usb_host_pump();
        return true;
    }
    if (n == 2 && w[1] == "hold") {
        if (!virtual_clock()) {
            *reply = "only the virtual clock can be held";
            return false;
        }
        // The board stops where it is; from then on its time moves only
        // with the host's actions and waits.
        H.held = true;
        // With no hold point, the horizon falls to the board's time to answer the last record, or
        // to an earlier timer, so the board stops as soon as it can. The time at which it then
        // waits becomes the hold point.
        H.hold_point = 0;
        sim_usb_host_pump();
        wait_until([] { return H.link->board_waiting.load() != 0; });
        advance(H.link->board_now_ns.load());
        H.hold_point = clock_now();
        sim_usb_host_pump();
        return true;
    }
    if (n == 2 && w[1] == "release") {
        H.held = false;
        sim_usb_host_pump();
        return true;
    }
    uint32_t ms;
    if (n == 3 && w[1] == "wait" && parse_num(w[2], &ms)) {
        // Lets the board run ms of its time (in real time with the real clock).
        uint64_t until = clock_now() + (uint64_t)ms * MS;
        // Moves the hold point along, or the held board would not be allowed to reach the end of
        // the wait.
        if (H.held) {
            H.hold_point = until;
        }
        bool reached = false;
        H.timers.push_back({until, [&reached] { reached = true; }, nullptr, nullptr});
        bool ok = wait_until([&] { return reached; });
        if (!ok && !reached) {
            // The device went away: the time still passes.
            H.timers.erase(std::remove_if(H.timers.begin(), H.timers.end(), [until](const host_timer_t &t) {
                return t.t == until && t.idle_fn == nullptr;
            }), H.timers.end());
            while (clock_now() < until && H.hooks.board_running != nullptr && H.hooks.board_running() &&
                   !virtual_clock()) {
                usleep(1000);
                sim_usb_host_pump();
            }
        }
        return true;
    }
    *reply = "usage: usb [descriptors | log [clear] | plug | unplug | reset | suspend | resume | hold | release | "
             "wait MS]";
    return false;
}

bool hid_ready(std::string *reply) {
    if (H.state != dev_state::configured || !H.hid) {
        *reply = "no HID interface on the device";
        return false;
    }
    return true;
}

bool cmd_hid(const std::string *w, int n, std::string *reply) {
    char buf[256];
    if (n == 1) {
        if (!hid_ready(reply)) {
            return false;
        }
        snprintf(buf, sizeof buf, "interface %u, keyboard LEDs 0x%02x\n", H.hid_iface, H.leds);
        *reply = buf;
        for (const hid_report_info_t &r : H.hid_reports) {
            snprintf(buf, sizeof buf, "report %u usage %04x:%04x in %u out %u feature %u\n", r.id, r.usage_page,
                     r.usage, r.in_bits / 8, r.out_bits / 8, r.feature_bits / 8);
            *reply += buf;
        }
        return true;
    }
    // Placed before the check for a device: the log of reports is kept after the device has gone.
    if ((n == 2 || n == 3) && w[1] == "reports") {
        if (n == 3 && w[2] == "clear") {
            H.hid_in_log.clear();
            return true;
        }
        for (const std::string &l : H.hid_in_log) {
            *reply += l + "\n";
        }
        return true;
    }
    if (!hid_ready(reply)) {
        return false;
    }
    uint32_t id, len;
    std::vector<uint8_t> data;
    if (n == 4 && w[1] == "send" && parse_num(w[2], &id) && id < 256 && parse_hex(w[3], &data)) {
        // An output report on the interrupt OUT endpoint.
        std::vector<uint8_t> pkt;
        // Id 0 stands for a device without report ids, so no id byte is sent. Id 2 with data 01
        // goes out as 02 01.
        if (id != 0) {
            pkt.push_back((uint8_t)id);
        }
        pkt.insert(pkt.end(), data.begin(), data.end());
        logf("hid out %s", hex(pkt.data(), pkt.size()).c_str());
        queue_out(H.hid_out, SIM_USB_DATA, pkt.data(), pkt.size());
        bool sent = false;
        return wait_until([&] {
            // Done when neither the host's queue nor the ring holds a packet for this endpoint,
            // that is, when the board has taken it. The flag stays set once that has been seen.
            sent = sent || (H.outq[H.hid_out].empty() &&
                            H.link->out[H.hid_out].tail.load() == H.link->out[H.hid_out].head.load());
            return sent;
        });
    }
    auto report_type = [](const std::string &s) -> int {
        return s == "input" ? 1 : s == "output" ? 2 : s == "feature" ? 3 : 0;
    };
    if (n == 5 && w[1] == "set-report" && report_type(w[2]) != 0 && parse_num(w[3], &id) && id < 256 &&
        parse_hex(w[4], &data)) {
        std::vector<uint8_t> payload;
        if (id != 0) {
            payload.push_back((uint8_t)id);
        }
        payload.insert(payload.end(), data.begin(), data.end());
        // The report type goes into the high byte and the id into the low one: feature report 5 is
        // 0x0305.
        int st = ctrl_sync(0x21, 0x09, (uint16_t)(report_type(w[2]) << 8 | id), H.hid_iface,
                           (uint16_t)payload.size(), payload, nullptr);
        if (st != 0) {
            *reply = "the device refused the report (STALL)";
            return false;
        }
        return true;
    }
    if (n == 5 && w[1] == "get-report" && report_type(w[2]) != 0 && parse_num(w[3], &id) && id < 256 &&
        parse_num(w[4], &len) && len < 4096) {
        std::vector<uint8_t> in;
        int st = ctrl_sync(0xA1, 0x01, (uint16_t)(report_type(w[2]) << 8 | id), H.hid_iface, (uint16_t)len, {}, &in);
        if (st != 0) {
            *reply = "the device refused (STALL)";
            return false;
        }
        *reply = hex(in.data(), in.size());
        return true;
    }
    if (n == 3 && w[1] == "protocol" && (w[2] == "boot" || w[2] == "report")) {
        int st = ctrl_sync(0x21, 0x0B, w[2] == "boot" ? 0 : 1, H.hid_iface, 0, {}, nullptr);
        if (st != 0) {
            *reply = "the device refused (STALL)";
            return false;
        }
        return true;
    }
    *reply = "usage: hid [reports [clear] | send ID HEX | set-report output|feature ID HEX | "
             "get-report input|feature ID LEN | protocol boot|report]";
    return false;
}

}  // namespace

// ---- The bench's side --------------------------------------------------------------

bool sim_usb_host_init(const sim_usb_host_hooks_t &hooks) {
    H.hooks = hooks;
    H.link_fd = memfd_create("velorin-usb", 0);
    // The block gets its size before it is mapped. H.link stays null until the mapping succeeds,
    // and till then the pump and sim_usb_host_board_starting return at once.
    if (H.link_fd < 0 || ftruncate(H.link_fd, (off_t)sizeof(sim_usb_link_t)) != 0) {
        return false;
    }
    void *p = mmap(nullptr, sizeof(sim_usb_link_t), PROT_READ | PROT_WRITE, MAP_SHARED, H.link_fd, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    H.link = static_cast<sim_usb_link_t *>(p);
    H.bell_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return H.bell_fd >= 0;
}

int sim_usb_host_link_fd() {
    return H.link_fd;
}

int sim_usb_host_bell_fd() {
    return H.bell_fd;
}

// Readies the shared block and the host's state for a fresh board process. It has to run before
// the board attaches, since the board refuses a block without the right magic and version.
void sim_usb_host_board_starting(bool plugged) {
    if (H.link == nullptr) {
        return;
    }
    // A new cable for a new board process: empty rings, the clock at zero.
    memset(static_cast<void *>(H.link), 0, sizeof(sim_usb_link_t));
    H.link->magic = SIM_USB_MAGIC;
    H.link->version = SIM_USB_VERSION;
    H.link->host_horizon_ns.store(UINT64_MAX);
    H.plugged = plugged;
    H.link->vbus.store(plugged ? 1 : 0);
    H.now = 0;
    H.last_send = 0;
    H.console_put = 0;
    H.console_got = 0;
    H.cause = 0;
    memset(H.ring_last, 0, sizeof H.ring_last);
    memset(H.in_clock, 0, sizeof H.in_clock);
    H.real_base = mono_ns();
    // Matches the value just stored in the shared block; publish_horizon compares against this
    // copy to decide whether to write.
    H.horizon = UINT64_MAX;
    // Board-time timers go with the board; the computer's own work (on its
    // clock, or already due) stays.
    H.timers.clear();
    H.held = false;
    H.suspended = false;
    H.gen = 0;
    // The host acts on changes of the pull-up, so it must start from off to notice the new
    // board's.
    H.pullup = false;
    forget_device();
    H.state = dev_state::detached;
    H.generation++;
}

void sim_usb_host_board_stopped() {
    if (H.state != dev_state::detached) {
        detached();
    }
    H.pullup = false;
    H.timers.clear();
}

void sim_usb_host_pollfds(std::vector<pollfd> *fds) {
    if (H.bell_fd >= 0) {
        fds->push_back({H.bell_fd, POLLIN, 0});
    }
    if (H.pty >= 0) {
        short ev = 0;
        // Input is read only while there is a port to send it to; till then it waits in the
        // terminal.
        if (H.data >= 0 && H.state == dev_state::configured) {
            ev |= POLLIN;
        }
        // Asked for only while bytes wait. A terminal with room would otherwise end each poll at
        // once.
        if (!H.pty_out.empty()) {
            ev |= POLLOUT;
        }
        fds->push_back({H.pty, ev, 0});
    }
}

void sim_usb_host_ready(const pollfd &p) {
    if (p.fd == H.bell_fd && (p.revents & POLLIN)) {
        uint64_t v;
        ssize_t r = read(H.bell_fd, &v, sizeof v);
        (void)r;
    }
    if (p.fd == H.pty && H.pty >= 0) {
        if ((p.revents & POLLIN) && H.data >= 0 && H.state == dev_state::configured) {
            uint8_t buf[4096];
            ssize_t n = read(H.pty, buf, sizeof buf);
            if (n > 0) {
                // Only queued here; the packets reach the ring with the next pump.
                queue_transfer(H.acms[H.data].ep_out, buf, (size_t)n);
            }
        }
        if (p.revents & POLLOUT) {
            write_pty();
        }
    }
}

int sim_usb_host_timeout_ms() {
    if (!H.idle_due.empty()) {
        return 0;
    }
    int ms = -1;
    // Board timers set a time limit only with the real clock. Virtual time moves with the board's
    // records and waits, and for those the bell rings.
    if (!virtual_clock() && !H.timers.empty()) {
        uint64_t t = next_timer(), now = clock_now();
        // Rounded up, so that 1.2 ms becomes 2: waking early would find the timer not yet due and
        // poll again.
        ms = t <= now ? 0 : (int)((t - now + MS - 1) / MS);
    }
    for (const host_timer_t &t : H.real_timers) {
        uint64_t now = mono_ns();
        int m = t.t <= now ? 0 : (int)((t.t - now + MS - 1) / MS);
        ms = ms < 0 || m < ms ? m : ms;
    }
    return ms;
}

namespace {

// The host's work until nothing moves. With a condition (a synchronous
// exchange waiting for its answer): as soon as it holds, stop without
// telling the board that the host took in the answer; the board then waits
// for the host's next action at the answer's reaction time, exactly,
// however long the host thinks. True when the condition held.
bool pump_rounds(const std::function<bool()> *cond) {
    if (H.link == nullptr) {
        return false;
    }
    for (int round = 0; round < 10000; round++) {
        // Read before the rings are emptied. Only this count is reported as seen below, so a
        // record that arrives in the middle of a round is not acknowledged unread and brings
        // another round.
        uint32_t sent = H.link->board_sent.load(std::memory_order_seq_cst);
        bool changed = false;
        bool waiting = H.link->board_waiting.load(std::memory_order_seq_cst) != 0;
        advance(H.link->board_event_ns.load(std::memory_order_acquire));
        // A board waiting at the host's next timer has come to its time
        // (whatever preemption point it stopped at). Other waits move
        // nothing: the host's clock follows the board's records.
        uint64_t timer = next_timer();
        if (waiting && timer != UINT64_MAX && H.link->board_now_ns.load(std::memory_order_acquire) >= timer) {
            advance(timer);
        }
        bool pullup = H.link->pullup.load(std::memory_order_acquire) != 0;
        // Only a change is acted on, and before the records are taken, so that the state fits what
        // they say.
        if (pullup != H.pullup) {
            H.pullup = pullup;
            if (pullup && H.plugged) {
                attached();
            } else if (!pullup && H.state != dev_state::detached) {
                detached();
            }
        }
        if (take_all()) {
            changed = true;
        }
        // After the records, so that timers see the newest state, and before ctrl_start and
        // flush_out, so that what a timer queues leaves in the same round.
        run_timers();
        ctrl_start();
        bool done = cond != nullptr && (*cond)();
        if (flush_out()) {
            changed = true;
        }
        uint64_t before = H.horizon;
        publish_horizon();
        changed = changed || H.horizon != before;
        if (!done) {
            // Told after the answers are in the rings and the horizon is out. The board limits
            // itself by records not yet seen; hearing this sooner, it could run past an answer
            // about to be sent.
            H.link->host_seen.store(sent, std::memory_order_seq_cst);
        }
        if (changed || waiting) {
            H.hooks.ring_board();
        }
        if (done) {
            return true;
        }
        if (H.link->board_sent.load(std::memory_order_seq_cst) == sent && !changed) {
            break;
        }
    }
    return false;
}

}  // namespace

void sim_usb_host_pump() {
    pump_rounds(nullptr);
}

// Runs the jobs that may themselves wait for the device, which is why they are kept out of the
// pump. The bench's main loop can tell that some are due by a timeout of 0.
void sim_usb_host_idle_work() {
    uint64_t now = mono_ns();
    for (size_t i = 0; i < H.real_timers.size();) {
        if (H.real_timers[i].t <= now) {
            H.idle_due.emplace_back(H.real_timers[i].idle_fn, H.real_timers[i].arg);
            // The index stays, because the next timer has moved into this place.
            H.real_timers.erase(H.real_timers.begin() + (long)i);
        } else {
            i++;
        }
    }
    if (H.configured_pending) {
        // Cleared before the hook runs: the hook may pump, and a device configured again in that
        // time must set it anew.
        H.configured_pending = false;
        if (H.on_configured != nullptr) {
            H.on_configured();
        }
    }
    while (!H.idle_due.empty()) {
        auto job = H.idle_due.front();
        // Taken off the queue before it runs, as a job may add others; those are run in this loop
        // too.
        H.idle_due.pop_front();
        job.first(job.second);
    }
    // What the last exchange took in is told now, before the bench sleeps.
    sim_usb_host_pump();
}

void sim_usb_host_console_input(const uint8_t *data, size_t len) {
    if (H.state == dev_state::configured) {
        // A configured device without a console port has nowhere to put the input, and it is
        // dropped.
        if (H.console >= 0) {
            queue_transfer(H.acms[H.console].ep_out, data, len);
            sim_usb_host_pump();
        }
        return;
    }
    // Before the device is ready, up to 65536 bytes are kept for configured() to send. A piece
    // that would go beyond this is dropped whole, not cut.
    if (H.console_pending.size() + len <= 65536) {
        H.console_pending.append((const char *)data, len);
    }
}

// Whether no console byte is under way in either direction: all that the board wrote has been
// received, the host's queue and ring are empty, and read equals what was put in the ring. With 5
// bytes put and 3 read the answer is false.
bool sim_usb_host_console_settled(uint32_t read) {
    if (!H.console_pending.empty() || H.link->console_written.load(std::memory_order_acquire) != H.console_got) {
        return false;
    }
    if (H.console < 0) {
        return read == 0;
    }
    uint8_t ep = H.acms[H.console].ep_out;
    return H.outq[ep].empty() && sim_usb_ring_room(&H.link->out[ep]) == SIM_USB_RING_SIZE && read == H.console_put;
}

bool sim_usb_host_console_open() {
    return H.state == dev_state::configured && H.console >= 0;
}

void sim_usb_host_register_commands() {
    sim_bench_add_command("usb",
                          "usb [descriptors | log [clear] | plug | unplug | reset | suspend | resume | hold | "
                          "release | wait MS]: the USB host (state, data channel terminal, transcript, board time)",
                          cmd_usb);
    sim_bench_add_command("hid",
                          "hid [reports [clear] | send ID HEX | set-report output|feature ID HEX | "
                          "get-report input|feature ID LEN | protocol boot|report]: the HID interface",
                          cmd_hid);
}

// ---- The drive layer's side ------------------------------------------------------------

uint64_t sim_usb_host_now_ns() {
    return clock_now();
}

void sim_usb_host_log(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    logv(fmt, ap);
    va_end(ap);
}

// Counts in board time, so the timer is lost when the board stops or a new one starts. fn runs
// from sim_usb_host_idle_work, not from the pump.
void sim_usb_host_after_ms(uint32_t ms, void (*fn)(void *), void *arg) {
    H.timers.push_back({clock_now() + (uint64_t)ms * MS, nullptr, fn, arg});
}

// Counts on the computer's clock and is kept when the board stops or starts again.
void sim_usb_host_after_real_ms(uint32_t ms, void (*fn)(void *), void *arg) {
    H.real_timers.push_back({mono_ns() + (uint64_t)ms * MS, nullptr, fn, arg});
}

void sim_usb_host_set_configured_hook(void (*fn)()) {
    H.on_configured = fn;
}

bool sim_usb_host_msc_ready() {
    return H.state == dev_state::configured && H.msc;
}

uint32_t sim_usb_host_generation() {
    return H.generation;
}

namespace {

// Stores the low byte first on any machine: 0x12345678 becomes 78 56 34 12.
void put_le32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// ep is the full address with its direction bit: 0x81 is IN endpoint 1, 0x01 OUT endpoint 1.
bool clear_halt(uint8_t ep) {
    return ctrl_sync(0x02, 0x01, 0, ep, 0, {}, nullptr) == 0;
}

// Reset recovery: the class reset, then both halts cleared.
void reset_recovery() {
    logf("mass storage reset recovery");
    // Emptied first, so that no leftover packet of the broken command follows the reset.
    drop_queues();
    ctrl_sync(0x21, 0xFF, 0, H.msc_iface, 0, {}, nullptr);
    clear_halt((uint8_t)(0x80 | H.msc_in));
    clear_halt(H.msc_out);
    M = msc_xfer_t();
}

// Sends one command block, moves its data and reads its status. The result's status is -1 when the
// device is not ready, was lost or did not answer, 2 when the exchange broke down, and otherwise
// what the device reported. The command may be at most 16 bytes, the room left behind the 15
// header bytes.
sim_scsi_result_t scsi_once(const uint8_t *cdb, size_t cdb_len, bool data_in, uint8_t *buf, uint32_t len) {
    sim_scsi_result_t r = {-1, 0, 0, 0, 0};
    if (!sim_usb_host_msc_ready()) {
        return r;
    }
    uint32_t gen = H.generation;
    uint8_t cbw[31] = {};
    put_le32(cbw, 0x43425355u);
    // A new tag for each command. The device repeats it in the status, which shows that the status
    // belongs to this command and not to an earlier one.
    put_le32(cbw + 4, ++H.msc_tag);
    put_le32(cbw + 8, len);
    cbw[12] = data_in ? 0x80 : 0x00;
    cbw[13] = 0;
    cbw[14] = (uint8_t)cdb_len;
    memcpy(cbw + 15, cdb, cdb_len);
    M = msc_xfer_t();
    // Set up before anything is queued, since msc_record ignores records while no command is
    // active.
    M.active = true;
    M.data_in = data_in;
    M.buf = buf;
    M.len = len;
    M.data_done = len == 0;
    queue_out(H.msc_out, SIM_USB_DATA, cbw, sizeof cbw);
    if (!data_in && len > 0) {
        queue_transfer(H.msc_out, buf, len);
    }
    auto out_taken = [] {
        // An empty queue is not enough: the packets may still be in the ring, untaken by the
        // board.
        return H.outq[H.msc_out].empty() && H.link->out[H.msc_out].tail.load() == H.link->out[H.msc_out].head.load();
    };
    bool gone = false;
    auto lost = [&] { return gone || H.generation != gen; };
    // First wait: until the data has moved, or until a stall or an early status cuts it short.
    if (!wait_until([&] {
            return lost() || M.have_csw || M.bad_csw || M.stalled_in || M.stalled_out ||
                   (data_in ? M.data_done : out_taken());
        }) || lost()) {
        M.active = false;
        return r;
    }
    if (M.stalled_out) {
        // The device refused the rest of the data: drop it and go on.
        H.outq[H.msc_out].clear();
        clear_halt(H.msc_out);
    }
    if (M.stalled_in) {
        clear_halt((uint8_t)(0x80 | H.msc_in));
        // Cleared so that the next wait can notice a second stall, the one of the status itself.
        M.stalled_in = false;
    }
    if (!wait_until([&] { return lost() || M.have_csw || M.bad_csw || M.stalled_in; }) || lost()) {
        M.active = false;
        return r;
    }
    if (M.stalled_in && !M.have_csw) {
        // A stalled status: clear it and try once more.
        clear_halt((uint8_t)(0x80 | H.msc_in));
        M.stalled_in = false;
        if (!wait_until([&] { return lost() || M.have_csw || M.bad_csw || M.stalled_in; }) || lost()) {
            M.active = false;
            return r;
        }
    }
    M.active = false;
    // The status must carry the right signature, this command's tag and a known result code.
    // Otherwise the two sides disagree on where they are, and only a reset brings them together.
    if (!M.have_csw || M.bad_csw || le32(M.csw) != 0x53425355u || le32(M.csw + 4) != H.msc_tag || M.csw[12] > 2) {
        reset_recovery();
        r.status = 2;
        return r;
    }
    // Both values are copied out before a reset recovery, which wipes M.
    r.residue = le32(M.csw + 8);
    r.status = M.csw[12];
    if (r.status == 2) {
        reset_recovery();
    }
    return r;
}

}  // namespace

sim_scsi_result_t sim_usb_host_scsi(const uint8_t *cdb, size_t cdb_len, bool data_in, uint8_t *buf, uint32_t len) {
    // The exchange answers the mass-storage function's own records (and the
    // control transfers of its recovery), nothing else the host sees.
    uint32_t saved = H.cause_eps;
    // One bit per ring: with msc_in 3 and msc_out 2 the mask is 1 + 8 + 4 = 13.
    H.cause_eps = 1u | (1u << H.msc_in) | (1u << H.msc_out);
    sim_scsi_result_t r = scsi_once(cdb, cdb_len, data_in, buf, len);
    // Status 1 means that the command failed and the reason can be asked for. The sense data is
    // fetched at once, before another command can replace it; r keeps the status and residue of
    // the failed command.
    if (r.status == 1) {
        uint8_t sense[18] = {};
        uint8_t rs[6] = {0x03, 0, 0, 0, sizeof sense, 0};
        sim_scsi_result_t s = scsi_once(rs, sizeof rs, true, sense, sizeof sense);
        if (s.status == 0) {
            r.sense_key = sense[2] & 0x0f;
            r.asc = sense[12];
            r.ascq = sense[13];
        }
    }
    // Restored only after the sense command, which belongs to the same exchange and has to be
    // stamped the same way.
    H.cause_eps = saved;
    logf("scsi %02x %s -> status %d residue %u sense %x/%02x/%02x", cdb[0], hex(cdb + 1, cdb_len - 1).c_str(), r.status,
         r.residue, r.sense_key, r.asc, r.ascq);
    return r;
}
