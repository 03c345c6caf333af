// The supervisor's clock (1/1024 s ticks), delays and the periodic tick.
#pragma once

#include <cstdint>

uint64_t supervisor_ticks_ms64();
uint32_t supervisor_ticks_ms32();
void supervisor_enable_tick();
void supervisor_disable_tick();
void supervisor_background_tick(void *unused);
