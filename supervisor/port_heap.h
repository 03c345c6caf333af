// Memory outside the collected heap: the port's general-purpose heap.
#pragma once

#include <cstddef>
#include <cstdint>

void port_heap_init();
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
void *port_realloc(void *ptr, size_t size, bool dma_capable);
size_t port_heap_get_largest_free_size();
// Allocation-failure injection for tests: the nth port_malloc or
// port_realloc from now returns null; 0 turns it off. Returns how many
// allocations the previous arming still had to go. port_heap_fault_fired
// says whether it has happened since it was armed.
uint32_t port_heap_fault_after(uint32_t n);
bool port_heap_fault_fired();
