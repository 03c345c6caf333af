// The USB fuzz targets' stand-in for the kernel and the cable (see
// usb_fuzz_kernel.cpp): how a target plays the host and lets the device run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A record the device sent on an IN ring.
struct usb_fuzz_in_t {
    uint8_t ep;
    uint8_t kind;
    uint8_t flags;
    std::vector<uint8_t> data;
};

// Runs interrupts and threads until every thread waits.
void usb_fuzz_settle();
// Lets time pass: started timers fire, sleeping and timed waits end; then settles.
void usb_fuzz_pass_time();
// Queues a host record on OUT ring ep (kinds of sim/usb_wire.h); a stale one
// carries the previous bus generation.
void usb_fuzz_host_record(uint8_t ep, uint8_t kind, const uint8_t *data, uint16_t len, bool stale_gen);
void usb_fuzz_bus_reset(uint8_t speed);
void usb_fuzz_set_vbus(bool on);
// How many more IN records fit (SIZE_MAX: no limit).
void usb_fuzz_set_in_room(size_t records);
std::vector<usb_fuzz_in_t> *usb_fuzz_in_log();
bool usb_fuzz_pullup();
void usb_fuzz_drop_out_queues();
