// Memory outside the collected heap: the port's general-purpose heap.
#pragma once

#include <cstddef>

void port_heap_init();
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
void *port_realloc(void *ptr, size_t size, bool dma_capable);
size_t port_heap_get_largest_free_size();
