// How objects tell the threads polling them that they became ready.
#pragma once

#include <zephyr/kernel.h>

// Marks every registered event with state and readies its poller; true if a
// thread was woken. Called with interrupts masked.
bool z_poll_notify(_poller_list *list, uint32_t state);
