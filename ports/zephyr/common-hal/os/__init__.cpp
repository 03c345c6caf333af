// The os module's port side: random bytes from the kernel's secure source.
#include <zephyr/random/random.h>

#include "shared-bindings/os/__init__.h"

bool common_hal_os_urandom(uint8_t *buffer, size_t length) {
    return sys_csrand_get(buffer, length) == 0;
}
