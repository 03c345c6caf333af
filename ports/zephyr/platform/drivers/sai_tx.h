// The SAI1 transmitter beneath the I2S driver: once started it clocks out
// frames at its sample rate, taking one block of samples at a time, as its
// DMA would. The simulated board's is its SAI model (sai_tx_sim.cpp); the
// emulated ARM machine's clocks blocks out on the kernel clock.
//
// z_sai_tx_send hands over the block to send after the one going out (at
// once when none is); one block waits at a time. When a block's last frame
// has gone the done handler runs in interrupt context with that block; a
// running transmitter with nothing to send idles (an underrun) until the
// next block. z_sai_tx_stop stops the clock at once: the block going out is
// cut and the waiting one dropped, both handed back through the handler.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void (*z_sai_tx_done_fn)(void *block, void *arg);

void z_sai_tx_init(z_sai_tx_done_fn done, void *arg);
// Bits per sample (8 or 16), channels, frames per second.
void z_sai_tx_configure(uint32_t rate, uint8_t bits, uint8_t channels);
void z_sai_tx_start();
bool z_sai_tx_send(void *block, size_t bytes);
void z_sai_tx_stop();
