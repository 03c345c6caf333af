// Bounded reading of initialisation and command sequences.
#include "shared-module/displayio/sequence.h"

#define SEQUENCE_DELAY 0x80

bool displayio_sequence_next(const uint8_t *sequence, size_t length, size_t *pos, bool two_byte_length,
                             displayio_sequence_entry_t *entry) {
    size_t i = *pos;
    size_t header = two_byte_length ? 3 : 2;
    if (i >= length || length - i < header) {
        return false;
    }
    uint8_t flags = sequence[i + 1];
    size_t n = flags & ~SEQUENCE_DELAY;
    if (two_byte_length) {
        n = (n << 8) | sequence[i + 2];
    }
    size_t need = header + n + ((flags & SEQUENCE_DELAY) ? 1 : 0);
    if (length - i < need) {
        return false;
    }
    entry->command = sequence[i];
    entry->data = sequence + i + header;
    entry->data_length = (uint16_t)n;
    entry->has_delay = (flags & SEQUENCE_DELAY) != 0;
    entry->delay_ms = 0;
    if (entry->has_delay) {
        uint8_t d = sequence[i + header + n];
        entry->delay_ms = d == 255 ? 500 : d;
    }
    *pos = i + need;
    return true;
}

bool displayio_sequence_valid(const uint8_t *sequence, size_t length, bool two_byte_length) {
    size_t pos = 0;
    displayio_sequence_entry_t entry;
    while (displayio_sequence_next(sequence, length, &pos, two_byte_length, &entry)) {
    }
    return pos == length;
}
