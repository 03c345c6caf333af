// Kernel and driver errors as Python errors.
#pragma once

// 0 returns; otherwise prints the error's name (or "Zephyr error N") on the
// kernel console and raises OSError(-err).
void raise_zephyr_error(int err);
