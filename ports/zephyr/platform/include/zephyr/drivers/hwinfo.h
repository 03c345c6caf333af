// The processor's identity and the cause of the last reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#define RESET_PIN (1u << 0)
#define RESET_SOFTWARE (1u << 1)
#define RESET_BROWNOUT (1u << 2)
#define RESET_POR (1u << 3)
#define RESET_WATCHDOG (1u << 4)
#define RESET_DEBUG (1u << 5)

// Copies up to length bytes of the unique identifier; returns the count.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length);
int hwinfo_get_reset_cause(uint32_t *cause);
int hwinfo_clear_reset_cause();
int hwinfo_get_supported_reset_cause(uint32_t *supported);
