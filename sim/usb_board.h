// The board's end of the USB cable (see sim/usb_wire.h): what the platform's
// device controller driver uses, and the board's half of keeping time with
// the host under the virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/usb_wire.h"

// Maps the cable the bench handed over; host_bell_fd is the descriptor the
// board signals the bench on. False when the block is not a cable.
bool sim_usb_board_attach(int link_fd, int host_bell_fd);
// Whether a cable exists (a bench attached one).
bool sim_usb_board_present();

bool sim_usb_board_vbus();
// Records how many console bytes the application has written (at a wait
// for console input, before the wait is published).
void sim_usb_board_console_written(uint32_t count);
void sim_usb_board_pullup(bool on);

// The oldest record of OUT ring ep that has reached the controller (with
// the virtual clock: whose time has come), or null.
const sim_usb_rec_t *sim_usb_board_peek(unsigned ep);
// Drops it (the controller took the packet).
void sim_usb_board_pop(unsigned ep);
// Whether the oldest record of endpoint 0's OUT ring (a data packet the
// controller holds back) is followed by one that ends the control transfer
// it belongs to: a setup packet or a bus event.
bool sim_usb_board_ep0_superseded();
// Sends a record on IN ring ep, stamped with the board's time and the bus
// generation; false when the ring has no room now.
bool sim_usb_board_send(unsigned ep, uint8_t kind, uint8_t flags, const void *data, uint16_t len);
// Whether the host has taken every record of IN ring ep (an IN transfer
// ends when its last packet has gone to the host, not when it is queued).
bool sim_usb_board_in_taken(unsigned ep);
// The generation of the last bus reset the controller took.
void sim_usb_board_set_gen(uint8_t gen);
uint8_t sim_usb_board_gen();

// The bench rang: pends the controller's interrupt when records arrived or
// room appeared, and moves the horizon. True when anything changed.
bool sim_usb_board_poll();
