// Initialisation and command sequences, the byte format every panel driver
// is given by programs: entries of a command byte, a length byte whose bit 7
// says a delay byte follows the parameters, and the parameters. With
// two-byte lengths the second byte carries the delay flag and the length's
// high bits, and a third byte its low eight bits.
//
// Sequences come from programs, so they are checked whole before anything
// is sent: an entry that runs past the end is refused, never read.
#pragma once

#include <cstddef>
#include <cstdint>

struct displayio_sequence_entry_t {
    uint8_t command;
    const uint8_t *data;
    uint16_t data_length;
    bool has_delay;
    uint16_t delay_ms;  // 255 in the delay byte means 500 ms
};

// Reads the entry at *pos and moves *pos past it; false at the end of the
// sequence or when the entry is truncated (*pos is then left as it was).
bool displayio_sequence_next(const uint8_t *sequence, size_t length, size_t *pos, bool two_byte_length,
                             displayio_sequence_entry_t *entry);
// True when the sequence is whole entries only.
bool displayio_sequence_valid(const uint8_t *sequence, size_t length, bool two_byte_length);
