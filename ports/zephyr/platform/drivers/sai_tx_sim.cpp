// The SAI1 transmitter on the simulated board: the bench's model of it.
#include "ports/zephyr/platform/drivers/sai_tx.h"

#include "sim/sai.h"

void z_sai_tx_init(z_sai_tx_done_fn done, void *arg) {
    sim_sai_init(done, arg);
}

void z_sai_tx_configure(uint32_t rate, uint8_t bits, uint8_t channels) {
    sim_sai_configure(rate, bits, channels);
}

void z_sai_tx_start() {
    sim_sai_start();
}

bool z_sai_tx_send(void *block, size_t bytes) {
    return sim_sai_send(block, bytes);
}

void z_sai_tx_stop() {
    sim_sai_stop();
}
