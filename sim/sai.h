// The board's SAI1 audio interface as a transmitter: once started it clocks
// out frames at its sample rate (in virtual time under the virtual clock),
// taking one block of samples at a time from its driver, as its DMA would.
//
// The driver hands over a block with sim_sai_send; when the interface has
// sent a block's last frame it raises its interrupt, and the driver's
// handler gives the next block (or none); its FIFO covers the handler's
// latency. A handler that gives none while the interface runs is an
// underrun: the wire carries silence until the next block, and the underrun
// is counted on the tape. Everything sent (silence
// in gaps included) goes onto the audio tape (sim/audio_tape.h), one take per
// start after a configuration.
#pragma once

#include <cstddef>
#include <cstdint>

// Called in interrupt context after a block went out (data: the block the
// driver sent) or was dropped by sim_sai_stop.
typedef void (*sim_sai_done_fn)(void *block, void *arg);

void sim_sai_init(sim_sai_done_fn done, void *arg);
// A new take: bits per sample (8 or 16), channels, frames per second.
void sim_sai_configure(uint32_t rate, uint8_t bits, uint8_t channels);
// Starts the clock (a configured interface only; starting a running one
// changes nothing).
void sim_sai_start();
// The block to send after the one going out (at once when none is). One
// block waits at a time: false when one already waits.
bool sim_sai_send(void *block, size_t bytes);
// Stops the clock at once: the block going out is cut where the clock
// stopped, the waiting one dropped; both are handed back through the done
// handler.
void sim_sai_stop();
bool sim_sai_running();
// Underruns since power-on of this board.
uint32_t sim_sai_underruns();
