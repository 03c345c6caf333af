// Reading source files through the virtual filesystem. Until a filesystem is
// mounted there is no file to read: every name is missing.
#include "py/moderrno.h"
#include "py/reader.h"
#include "py/runtime.h"

__attribute__((weak)) void vx_reader_new_file(vx_reader_t *reader, qstr filename) {
    (void)reader;
    (void)filename;
    vx_raise_OSError(VX_ENOENT);
}
