// A register-file chip's description: a small text file a test writes, one
// statement per line ('#' starts a comment):
//
//   size 256              registers (1 to 4096; default 256)
//   pointer 1             register-pointer bytes sent first in a write (1 or 2)
//   0x10 = 0x12 0x34 ...  initial values from register 0x10 on
//   readonly 0x00-0x0f    registers that ignore writes (a range or one register)
//   autoincrement off     the pointer stays put between bytes (default on)
//
// Numbers are decimal or 0x hexadecimal. The parsed chip lives in its part's
// persistent memory, so the registers keep their values across resets.
#pragma once

#include <cstddef>
#include <cstdint>

#define SIM_REGFILE_MAX 4096u

struct sim_regfile_t {
    uint16_t size;
    uint8_t pointer_bytes;
    uint8_t autoincrement;
    uint8_t regs[SIM_REGFILE_MAX];
    uint8_t readonly[SIM_REGFILE_MAX / 8];
};

// Parses text into out; false with "line N: reason" in err.
bool sim_regfile_parse(const char *text, size_t len, sim_regfile_t *out, char *err, size_t err_size);
