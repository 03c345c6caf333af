// A fault the processor cannot go on from: the next start explains it in
// safe mode (or, already in safe mode, the board halts).
#include <zephyr/fatal.h>

#include "supervisor/shared/safe_mode.h"

void k_sys_fatal_error_handler(unsigned int reason, const struct arch_esf *esf) {
    (void)reason;
    (void)esf;
    reset_into_safe_mode(SAFE_MODE_HARD_FAULT);
}
