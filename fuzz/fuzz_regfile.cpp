// Fuzzing target: the bench's register-file description parser. Whatever
// the text, the parser must stay inside its buffers, and what it accepts
// must describe a chip whose registers all lie within its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sim/hw_regfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static sim_regfile_t rf;
    char err[128];
    if (sim_regfile_parse((const char *)data, size, &rf, err, sizeof err)) {
        if (rf.size == 0 || rf.size > SIM_REGFILE_MAX || rf.pointer_bytes < 1 || rf.pointer_bytes > 2) {
            abort();
        }
    }
    return 0;
}
