// The places where the run loop meets subsystems that are not built yet
// (board set-up, displays, the workflows over USB, the line editor and
// script execution) and the headers of those that are. Each missing one has
// a default here that behaves like a board without that subsystem; a real
// implementation, once linked in, replaces the default (they are weak
// symbols), and the declaration moves to the subsystem's own header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "supervisor/shared/safe_mode.h"

// The filesystem (its declarations live in its own header).
#include "supervisor/shared/filesystem.h"

// The settings file.
#include "supervisor/shared/settings.h"

// Pins, board, display.
void reset_all_pins();
void reset_board();
void board_init();
void reset_displays();
void reset_board_buses();

// Console extras: status bar and status LED.
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"

// Auto-reload and the USB workflow have their own headers.
#include "supervisor/shared/reload.h"
#include "supervisor/usb.h"

// Line editor and script execution.
#include "shared/runtime/pyexec.h"
void readline_init0();
