// Masking interrupts on the processor. irq_lock returns a key that
// irq_unlock restores, so the pair nests.
#pragma once

unsigned int irq_lock();
void irq_unlock(unsigned int key);
