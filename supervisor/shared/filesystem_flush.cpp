// Flushing the VELORDISK cache over time: a write arms the 1 ms tick (see
// flash_write_blocks); the tick counts a 1000 ms timer down and requests a
// flush, which the next background run performs while keeping the cache.
// Explicit flushes write back and free the cache.
#include <cstdint>

#include "supervisor/flash.h"
#include "supervisor/shared/seams.h"

namespace {

volatile int filesystem_flush_interval_ms = 1000;
volatile bool filesystem_flush_requested;

}  // namespace

void filesystem_tick() {
    if (filesystem_flush_interval_ms == 0) {
        return;
    }
    if (filesystem_flush_interval_ms == 1) {
        filesystem_flush_requested = true;
        filesystem_flush_interval_ms = 1000;
    } else {
        filesystem_flush_interval_ms = filesystem_flush_interval_ms - 1;
    }
}

void filesystem_background() {
    if (filesystem_flush_requested) {
        filesystem_flush_interval_ms = 1000;
        supervisor_flash_flush();
        filesystem_flush_requested = false;
    }
}

void filesystem_flush() {
    filesystem_flush_interval_ms = 1000;
    supervisor_flash_flush();
    supervisor_flash_release_cache();
}
