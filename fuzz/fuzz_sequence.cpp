// Fuzz target for display initialisation and command sequences: the first
// byte chooses one- or two-byte lengths, the rest is the sequence. Every
// entry the reader accepts must lie inside the input, the entries of a
// sequence called whole must cover it exactly, and a bus display's copy of
// an entry sent as commands must fit its buffer. Reads past the input are
// caught by the sanitizer (libFuzzer hands over exactly the input's bytes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared-module/displayio/sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    bool two_byte = data[0] & 1;
    std::vector<uint8_t> copy(data + 1, data + size);  // exactly sized, for the sanitizer
    const uint8_t *seq = copy.data();
    size_t len = copy.size();
    bool valid = displayio_sequence_valid(seq, len, two_byte);
    size_t pos = 0, covered = 0;
    displayio_sequence_entry_t e;
    volatile uint32_t sink = 0;
    while (displayio_sequence_next(seq, len, &pos, two_byte, &e)) {
        if (e.data < seq || e.data + e.data_length > seq + len || pos > len) {
            abort();
        }
        for (uint16_t i = 0; i < e.data_length; i++) {
            sink += e.data[i];
        }
        if (!two_byte) {
            // What a bus display does with an entry sent as commands.
            uint8_t buf[1 + 127];
            if (e.data_length > sizeof buf - 1) {
                abort();
            }
            buf[0] = e.command;
            memcpy(buf + 1, e.data, e.data_length);
            sink += buf[e.data_length];
        }
        if (e.has_delay && e.delay_ms > 500) {
            abort();
        }
        covered = pos;
    }
    if (valid != (covered == len)) {
        abort();
    }
    (void)sink;
    return 0;
}
