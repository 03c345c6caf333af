// The bench's USB host: the computer the board is plugged into. It powers
// the cable, enumerates the device (bus reset, descriptors, address,
// configuration), opens its serial ports (the console is bridged to the
// bench's terminal and attached connections, the data channel to a
// pseudo-terminal of its own), reads the HID interface (acting on keyboard
// LED keys as an operating system does) and offers the mass-storage
// function to the drive layer (sim/drive_host.h). Everything runs in the
// bench's thread: pump() takes what the board sent and moves the host's
// own work on; the synchronous calls below pump until they are done.
//
// With the virtual clock the host keeps time with the board (sim/usb_wire.h):
// it reacts to every packet within its latency, its timers are board times,
// and `usb hold` stops the board's clock between the host's actions, so that
// a scripted sequence of host actions lands at exact board times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct pollfd;

struct sim_usb_host_hooks_t {
    void (*ring_board)();                               // the board's doorbell
    void (*console_out)(const char *data, size_t len);  // console bytes for the terminal
    void (*kernel_log)(const char *line);               // a line on the kernel log
    bool (*board_running)();
    bool virtual_clock;
};

bool sim_usb_host_init(const sim_usb_host_hooks_t &hooks);
// The descriptors the board process gets (its fds 7 and 8).
int sim_usb_host_link_fd();
int sim_usb_host_bell_fd();
// A new board process is about to start (the cable is new; plugged: power
// on it), or the board process ended.
void sim_usb_host_board_starting(bool plugged);
void sim_usb_host_board_stopped();

// The bench's loop: descriptors to wait on, what to do when one is ready,
// the longest it may wait (ms, -1 for ever), and the host's work.
void sim_usb_host_pollfds(std::vector<pollfd> *fds);
void sim_usb_host_ready(const pollfd &p);
int sim_usb_host_timeout_ms();
void sim_usb_host_pump();
// Work that needs synchronous exchanges with the board (mounting the drive,
// writing back), run from the bench's loop, never from inside pump().
void sim_usb_host_idle_work();

// Typed keys for the console port (when it is open).
void sim_usb_host_console_input(const uint8_t *data, size_t len);
bool sim_usb_host_console_open();
// Whether the board has read every console byte typed and the host has
// everything the board wrote before its last wait for input: nothing waits
// in the host or on the cable, `read` (the board's count of console bytes
// read since it started) matches what went out, and its count of bytes
// written matches what came in.
bool sim_usb_host_console_settled(uint32_t read);

void sim_usb_host_register_commands();

// ---- For the drive layer (synchronous) -----------------------------------------

// The host's clock: the board's time as the host knows it (ns).
uint64_t sim_usb_host_now_ns();
// Adds a line to the host's transcript (`usb log`).
void sim_usb_host_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Runs a host timer at board time now + ms; the callback runs from
// sim_usb_host_idle_work (so it may use the synchronous calls).
void sim_usb_host_after_ms(uint32_t ms, void (*fn)(void *), void *arg);
// Called (from idle work) each time the device has been configured.
void sim_usb_host_set_configured_hook(void (*fn)());
// The same on the computer's own clock (real time, whatever the board's
// clock): what a desktop does a while after a user's action, such as
// writing back.
void sim_usb_host_after_real_ms(uint32_t ms, void (*fn)(void *), void *arg);
// Whether the mass-storage function is configured and reachable.
bool sim_usb_host_msc_ready();
// A counter that moves whenever the device was re-enumerated (the drive
// layer then forgets what it knew).
uint32_t sim_usb_host_generation();

struct sim_scsi_result_t {
    int status;      // 0 good, 1 check condition, 2 phase error (reset recovery done), -1 no device
    uint32_t residue;
    uint8_t sense_key, asc, ascq;  // after a check condition (from REQUEST SENSE)
};
// One SCSI command over bulk-only transport: cdb, the data direction and
// buffer (in: filled; out: sent), its length.
sim_scsi_result_t sim_usb_host_scsi(const uint8_t *cdb, size_t cdb_len, bool data_in, uint8_t *buf, uint32_t len);
