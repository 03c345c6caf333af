// The SPI buses: devices by chip-select pin, selected while that wire is at
// its active level; transfers reach every selected device.
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/hw_board.h"

namespace {

// Keeps a fixed table of SPI devices and runs each transfer against those selected at that moment.
// sim_spi_attach fills a free slot and watches the chip-select pin; cs_edge then follows the wire
// and reports changes through ops->select. sim_spi_transfer reads the pin level again, passes the
// bytes to the selected devices on the bus and logs them. A slot is in use while its ops is set.
constexpr unsigned MAX_DEVICES = 16;

struct spi_dev_t {
    const sim_spi_ops_t *ops;
    void *ctx;
    uint16_t cs;
    bool active_high;
    bool selected;
    uint8_t bus;
};

spi_dev_t g_devs[MAX_DEVICES];

bool is_selected(const spi_dev_t &d) {
    return sim_pin_level(d.cs) == (d.active_high ? 1 : 0);
}

// Chip-select edges: tell the device, and keep the transcript's framing.
void cs_edge(void *arg, unsigned pin, int level, uint64_t t_ns) {
    spi_dev_t *d = (spi_dev_t *)arg;
    if (d->ops == nullptr) {
        return;
    }
    bool sel = is_selected(*d);
    // Only a change is passed on; sim_spi_transfer may have reported this selection already.
    if (sel == d->selected) {
        return;
    }
    d->selected = sel;
    if (d->ops->select != nullptr) {
        d->ops->select(d->ctx, sel, t_ns);
    }
}

}  // namespace

bool sim_spi_attach(unsigned bus, unsigned cs_pin, bool active_high, const sim_spi_ops_t *ops, void *ctx) {
    if (bus >= SIM_SPI_BUSES || cs_pin >= SIM_HW_PIN_COUNT) {
        return false;
    }
    // The board holds an unused chip select inactive with a pull resistor.
    if (sim_hw_shared()->drive[cs_pin].load() == SIM_DRIVE_NONE) {
        sim_pin_drive(cs_pin, active_high ? SIM_DRIVE_PULL_DOWN : SIM_DRIVE_PULL_UP);
    }
    for (spi_dev_t &d : g_devs) {
        if (d.ops == nullptr) {
            d = {ops, ctx, (uint16_t)cs_pin, active_high, false, (uint8_t)bus};
            // Starts from the wire's present level without calling select. The watch can keep &d
            // because g_devs is a static array.
            d.selected = is_selected(d);
            return sim_pin_watch(cs_pin, cs_edge, &d);
        }
    }
    return false;
}

void sim_hw_spi_forget(const sim_hw_part_t *part) {
    for (spi_dev_t &d : g_devs) {
        if (d.ops != nullptr && d.bus == part->bus && d.cs == part->address) {
            // Frees the slot for the next attach; while it is empty, cs_edge returns at once.
            d.ops = nullptr;
        }
    }
}

uint64_t sim_spi_transfer(unsigned bus, const uint8_t *tx, uint8_t *rx, size_t len, const sim_spi_mode_t *mode) {
    uint64_t t = sim_hw_now();
    if (rx != nullptr) {
        // Bytes that no device fills in read as 0xff.
        memset(rx, 0xff, len);
    }
    bool any = false;
    for (spi_dev_t &d : g_devs) {
        if (d.ops != nullptr && d.bus == bus && is_selected(d)) {
            if (!d.selected) {
                // Set before the callback, so an edge arriving later for the same selection is not
                // reported twice.
                d.selected = true;
                if (d.ops->select != nullptr) {
                    d.ops->select(d.ctx, true, t);
                }
            }
            d.ops->transfer(d.ctx, tx, rx, len, mode, t);
            any = true;
        }
    }
    // The transcript shows up to 64 bytes each way.
    std::string line;
    char b[8];
    size_t shown = len < 64 ? len : 64;
    snprintf(b, sizeof b, "spi%u", bus);
    line = b;
    line += any ? "" : " (no device)";
    line += " out";
    for (size_t i = 0; i < shown; i++) {
        snprintf(b, sizeof b, " %02x", tx != nullptr ? tx[i] : 0);
        line += b;
    }
    if (rx != nullptr) {
        line += " in";
        for (size_t i = 0; i < shown; i++) {
            snprintf(b, sizeof b, " %02x", rx[i]);
            line += b;
        }
    }
    if (shown < len) {
        snprintf(b, sizeof b, " ...");
        line += b;
        line += " (" + std::to_string(len) + " bytes)";
    }
    sim_hw_log("%s", line.c_str());
    uint32_t bits = mode->bits ? mode->bits : 8;
    uint32_t hz = mode->hz ? mode->hz : 1000000;
    // Bit time in nanoseconds plus a fixed 200: 4 bytes of 8 bits at 1 MHz give 32000 + 200 =
    // 32200.
    return (uint64_t)len * bits * 1000000000ull / hz + 200;
}
