// Random numbers: sys_csrand_get for secrets, sys_rand32_get for the rest.
#pragma once

#include <cstddef>
#include <cstdint>

int sys_csrand_get(void *dst, size_t len);
uint32_t sys_rand32_get();
void sys_rand_get(void *dst, size_t len);
