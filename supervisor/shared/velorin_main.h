// The supervisor: brings the board up once, then runs passes of the
// virtual machine for ever.
#pragma once

#include <cstdint>

int velorin_main();
bool vm_is_running();

// What the next program pass runs (supervisor.set_next_code_file).
#define NEXT_CODE_RELOAD_ON_SUCCESS 0x01
#define NEXT_CODE_RELOAD_ON_ERROR 0x02
#define NEXT_CODE_STICKY_ON_SUCCESS 0x04
#define NEXT_CODE_STICKY_ON_ERROR 0x08
#define NEXT_CODE_STICKY_ON_RELOAD 0x10
#define NEXT_CODE_NEWLY_SET 0x20

// One block outside the Python heap (port_malloc): the record, the file
// name and the directory name, each with its terminator.
struct supervisor_next_code_info_t {
    uint8_t options;
    const char *working_directory;  // null for none
    const char *filename;           // empty: the default search runs
};

// Makes info (or nothing, for null) the next-code choice, freeing the old
// record (a record whose program is running now is freed once it ends).
void supervisor_set_next_code(supervisor_next_code_info_t *info);

// The text of the last traceback the supervisor kept, or null.
const char *supervisor_get_previous_traceback();
