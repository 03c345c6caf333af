// The SD card as a part on the test board's SPI bus (kind "sdcard"): the
// model of sim/sdcard.h attached to a chip-select pin, its image named by
// the part's parameters (image=PATH kind=hc|sc|v1), its events in the
// transcript as "sd ..." lines. A fault armed by the bench (fault=ID
// lose_token=N, see sim/sdcard_bench.cpp) is taken up at the next select,
// once: the part's memory remembers it over resets.
#include <cstring>
#include <string>

#include "sim/hw_shared.h"
#include "sim/sdcard.h"

namespace {

struct sd_part_t {
    SimSdCard card;
    sim_hw_part_t *part;
    long *fault_seen;  // the last fault taken up, kept over resets
};

void sd_log(void *, const char *line) {
    sim_hw_log("sd %s", line);
}

void sd_select(void *ctx, bool active, uint64_t) {
    sd_part_t *p = static_cast<sd_part_t *>(ctx);
    if (active) {
        long fault = sim_hw_part_param(p->part, "fault", 0);
        if (fault != *p->fault_seen) {
            *p->fault_seen = fault;
            long n = sim_hw_part_param(p->part, "lose_token", -1);
            if (n >= 0) {
                p->card.lose_data_token((uint32_t)n);
            }
        }
    }
    p->card.select(active);
}

void sd_transfer(void *ctx, const uint8_t *tx, uint8_t *rx, size_t len, const sim_spi_mode_t *, uint64_t) {
    sd_part_t *p = static_cast<sd_part_t *>(ctx);
    for (size_t i = 0; i < len; i++) {
        uint8_t out = p->card.exchange(tx != nullptr ? tx[i] : 0x00);
        if (rx != nullptr) {
            rx[i] = out;
        }
    }
}

const sim_spi_ops_t SD_OPS = {sd_select, sd_transfer};

bool sd_factory(sim_hw_part_t *part) {
    char image[SIM_HW_PARAMS_SIZE];
    char kind[8] = "hc";
    if (!sim_hw_part_param_text(part, "image", image, sizeof(image))) {
        sim_hw_log("sd no image= parameter");
        return false;
    }
    sim_hw_part_param_text(part, "kind", kind, sizeof(kind));
    sim_sdcard_kind_t k = strcmp(kind, "sc") == 0 ? SIM_SD_STANDARD_CAPACITY
                          : strcmp(kind, "v1") == 0 ? SIM_SD_VERSION_1
                                                    : SIM_SD_HIGH_CAPACITY;
    // Per start: the process (and with it the card's state) ends at reset.
    long *fault_seen = reinterpret_cast<long *>(sim_hw_part_memory(part, sizeof(long)));
    if (fault_seen == nullptr) {
        sim_hw_log("sd out of bench memory");
        return false;
    }
    sd_part_t *p = new sd_part_t;
    p->part = part;
    p->fault_seen = fault_seen;
    p->card.set_log_sink(sd_log, nullptr);
    std::string error;
    if (!p->card.insert(image, k, &error)) {
        sim_hw_log("sd %s", error.c_str());
        delete p;
        return false;
    }
    return sim_spi_attach(sim_hw_part_bus(part), sim_hw_part_address(part), false, &SD_OPS, p);
}

}  // namespace

SIM_HW_MODEL("sdcard", sd_factory)
