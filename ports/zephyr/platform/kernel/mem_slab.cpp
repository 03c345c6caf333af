// Memory slabs: fixed-size blocks from a caller's buffer, a free list
// threaded through the free blocks.
#include "ports/zephyr/platform/kernel/kernel_internal.h"

// Hands out equal-sized blocks with no bookkeeping storage of its own: a free block's first bytes
// point to the next free one, so init turns away sizes and buffers that cannot hold an aligned
// pointer. Alloc pops the head of that list; free pushes onto it, or gives the block straight to
// the first waiter. Both change the list and num_used with interrupts masked.
int k_mem_slab_init(k_mem_slab *slab, void *buffer, size_t block_size, uint32_t num_blocks) {
    if (block_size < sizeof(void *) || block_size % sizeof(void *) != 0 ||
        (uintptr_t)buffer % sizeof(void *) != 0) {
        return -EINVAL;
    }
    slab->wait_q = {};
    slab->buffer = (char *)buffer;
    slab->block_size = block_size;
    slab->num_blocks = num_blocks;
    slab->num_used = 0;
    slab->free_list = nullptr;
    // Linked from the last block down so that the list comes out in address order: three 16-byte
    // blocks are visited at offsets 32, 16 and 0, and the first alloc gets offset 0.
    for (uint32_t i = num_blocks; i > 0; i--) {
        char *b = slab->buffer + (i - 1) * block_size;
        *(char **)b = slab->free_list;
        slab->free_list = b;
    }
    return 0;
}

int k_mem_slab_alloc(k_mem_slab *slab, void **mem, k_timeout_t timeout) {
    z_point();
    unsigned key = irq_lock();
    if (slab->free_list != nullptr) {
        *mem = slab->free_list;
        slab->free_list = *(char **)slab->free_list;
        slab->num_used++;
        irq_unlock(key);
        return 0;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        *mem = nullptr;
        irq_unlock(key);
        return -ENOMEM;
    }
    int r = z_pend_curr(key, &slab->wait_q, timeout);
    if (r == 0) {
        *mem = z_current()->swap_data;
    } else {
        *mem = nullptr;
    }
    return r;
}

// A waiting thread takes the block directly.
void k_mem_slab_free(k_mem_slab *slab, void *mem) {
    z_point();
    unsigned key = irq_lock();
    if (k_thread *w = z_unpend_first(&slab->wait_q)) {
        // num_used stays as it is, since the block passes to its next user without becoming free.
        w->swap_data = mem;
        w->swap_retval = 0;
        z_ready(w);
        z_reschedule(key);
        return;
    }
    *(char **)mem = slab->free_list;
    slab->free_list = (char *)mem;
    slab->num_used--;
    irq_unlock(key);
}

uint32_t k_mem_slab_num_used_get(k_mem_slab *slab) {
    return slab->num_used;
}

uint32_t k_mem_slab_num_free_get(k_mem_slab *slab) {
    return slab->num_blocks - slab->num_used;
}
