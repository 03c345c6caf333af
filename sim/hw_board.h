// What the hardware region's pieces share inside the simulator (not for
// device models: they use sim/hw.h).
#pragma once

#include <cstddef>

#include "sim/hw_shared.h"

// This process's region (sim_hw_shared() makes a private one when unset).
extern sim_hw_shared_t *sim_hw_region;

// Board process: connects the interrupt lines, settles every pin from its
// drives and builds the parts. Called when the platform's drivers start.
void sim_hw_board_start();
// A part's pin wires (pin parts).
unsigned sim_hw_part_pin(const sim_hw_part_t *part, unsigned i);
// Detaches a removed part from its bus.
void sim_hw_bus_forget(const sim_hw_part_t *part);
void sim_hw_spi_forget(const sim_hw_part_t *part);
// Takes the UART bytes the bench received from the pseudo-terminal; true
// when it started receiving one.
bool sim_hw_uart_poll();
// Runs one hardware command on the board's clock (pin drives, buttons,
// encoder turns); false with the reason in reply.
bool sim_hw_board_command(const char *line, char *reply, size_t reply_size);
// The parts every board has: its LEDs.
void sim_hw_add_default_parts();
