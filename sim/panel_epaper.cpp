// An e-paper controller on SPI with a black-and-white plane and a colour
// plane: RAM windows and counters, data entry directions, the two RAM write
// commands, the update and master-activation commands (the picture changes
// when the refresh ends), deep sleep and software reset, with its
// data/command, reset and busy pins. The busy pin is high while the
// controller works.
//
//   spi add CS epaper [width=128] [height=296] [refresh_ms=1500]
//       [dc=PIN] [busy=PIN] [reset=PIN] [hang=1]
//
// Wired by default as a breakout: data/command D9, reset D8, busy D7.
//
// hang=1 is a broken panel: once a refresh starts it stays busy for good.
//
// Memory: width / 8 bytes a row, a bit a pixel, the first pixel in bit 7;
// black plane 1 = white, colour plane 1 = the accent colour.
#include <cstring>

#include "sim/hw.h"
#include "sim/panel.h"

namespace {

struct epaper_regs_t {
    sim_panel_header_t h;
    uint16_t xs, xe;  // bytes
    uint16_t ys, ye;
    uint16_t x, y;    // the counters
    uint8_t entry;    // data entry mode
    uint8_t update;   // display update control 2
    uint8_t sleeping;
    uint8_t busy;
    uint32_t refresh_ms;
    // Then four planes of width / 8 x height bytes: black, colour, and the
    // two as shown.
};

struct epaper_t {
    epaper_regs_t *r;
    uint8_t *planes;
    size_t plane_size;
    int dc, busy, reset;
    uint8_t cmd;
    uint8_t nparams;
    uint8_t need;
    uint8_t params[8];
    bool refresh_running;  // the work that ends is a refresh (not a reset)
    bool hang;
    bool hung;
    sim_hw_event_t done;
};

enum : uint8_t {
    DRIVER_OUTPUT = 0x01, DEEP_SLEEP = 0x10, ENTRY_MODE = 0x11, SWRESET = 0x12, MASTER_ACTIVATION = 0x20,
    UPDATE_2 = 0x22, WRITE_BLACK = 0x24, WRITE_COLOR = 0x26, RAM_X = 0x44, RAM_Y = 0x45, COUNTER_X = 0x4E,
    COUNTER_Y = 0x4F,
};

uint8_t params_of(uint8_t c) {
    switch (c) {
        case DRIVER_OUTPUT: return 3;
        case DEEP_SLEEP: case ENTRY_MODE: case UPDATE_2: case COUNTER_X: case 0x3C: case 0x18: case 0x2C:
            return 1;
        case RAM_X: case COUNTER_Y: case 0x21:
            return 2;
        case RAM_Y: case 0x0C:
            return 4;
        case SWRESET: case MASTER_ACTIVATION: case WRITE_BLACK: case WRITE_COLOR:
            return 0;
        default:
            return 0xff;  // unknown: its data is ignored
    }
}

void set_busy(epaper_t *e, bool busy) {
    e->r->busy = busy;
    if (e->busy >= 0) {
        sim_pin_drive((unsigned)e->busy, busy ? SIM_DRIVE_HIGH : SIM_DRIVE_LOW);
    }
}

void work_done(sim_hw_event_t *, void *arg) {
    epaper_t *e = (epaper_t *)arg;
    if (e->refresh_running) {
        // The picture the refresh drew.
        memcpy(e->planes + 2 * e->plane_size, e->planes, 2 * e->plane_size);
        e->refresh_running = false;
    }
    set_busy(e, false);
    sim_hw_log("epaper idle");
}

void busy_for(epaper_t *e, uint32_t ms) {
    set_busy(e, true);
    if (e->hung) {
        return;
    }
    sim_hw_at(&e->done, sim_hw_now() + (uint64_t)ms * 1000000u, work_done, e);
}

void software_reset(epaper_regs_t *r) {
    r->xs = 0;
    r->xe = (uint16_t)(r->h.width / 8 - 1);
    r->ys = 0;
    r->ye = (uint16_t)(r->h.height - 1);
    r->x = 0;
    r->y = 0;
    r->entry = 3;
    r->update = 0;
    r->sleeping = 0;
}

void run_command(epaper_t *e) {
    epaper_regs_t *r = e->r;
    const uint8_t *p = e->params;
    switch (e->cmd) {
        case SWRESET:
            software_reset(r);
            sim_hw_log("epaper reset");
            busy_for(e, 10);
            break;
        case ENTRY_MODE:
            r->entry = p[0] & 7;
            break;
        case RAM_X:
            r->xs = p[0];
            r->xe = p[1];
            sim_hw_log("epaper x %u %u", r->xs, r->xe);
            break;
        case RAM_Y:
            r->ys = (uint16_t)(p[0] | p[1] << 8);
            r->ye = (uint16_t)(p[2] | p[3] << 8);
            sim_hw_log("epaper y %u %u", r->ys, r->ye);
            break;
        case COUNTER_X:
            r->x = p[0];
            break;
        case COUNTER_Y:
            r->y = (uint16_t)(p[0] | p[1] << 8);
            break;
        case UPDATE_2:
            r->update = p[0];
            break;
        case MASTER_ACTIVATION:
            r->h.frames++;
            sim_hw_log("epaper refresh %u ms", r->refresh_ms);
            e->refresh_running = true;
            busy_for(e, r->refresh_ms);
            if (e->hang) {
                sim_hw_cancel(&e->done);
                e->hung = true;
            }
            break;
        case DEEP_SLEEP:
            r->sleeping = p[0] != 0;
            sim_hw_log("epaper sleep");
            break;
        default:
            break;
    }
}

// One byte into the plane being written, then the counters move as the
// data entry mode says (x first unless bit 2 is set; bits 0 and 1: x and y
// increment).
void write_data(epaper_t *e, uint8_t b) {
    epaper_regs_t *r = e->r;
    unsigned row_bytes = r->h.width / 8;
    uint8_t *plane = e->planes + (e->cmd == WRITE_COLOR ? e->plane_size : 0);
    if (r->x < row_bytes && r->y < r->h.height) {
        plane[(size_t)r->y * row_bytes + r->x] = b;
    }
    r->h.pixels += 8;
    bool x_up = r->entry & 1, y_up = r->entry & 2, y_first = r->entry & 4;
    // From the window's start towards its end, then back to the start.
    auto step = [](uint16_t v, bool up, uint16_t start, uint16_t end, bool *wrapped) {
        *wrapped = up ? v >= end : (v <= end || v == 0);
        if (*wrapped) {
            return start;
        }
        return (uint16_t)(up ? v + 1 : v - 1);
    };
    bool wrapped;
    if (!y_first) {
        r->x = step(r->x, x_up, r->xs, r->xe, &wrapped);
        if (wrapped) {
            r->y = step(r->y, y_up, r->ys, r->ye, &wrapped);
        }
    } else {
        r->y = step(r->y, y_up, r->ys, r->ye, &wrapped);
        if (wrapped) {
            r->x = step(r->x, x_up, r->xs, r->xe, &wrapped);
        }
    }
}

void on_byte(epaper_t *e, bool data, uint8_t b) {
    epaper_regs_t *r = e->r;
    r->h.bytes++;
    if (!data) {
        r->h.commands++;
        e->cmd = b;
        e->nparams = 0;
        e->need = params_of(b);
        if (e->need == 0) {
            run_command(e);
        }
        return;
    }
    if (e->cmd == WRITE_BLACK || e->cmd == WRITE_COLOR) {
        write_data(e, b);
        return;
    }
    if (e->need != 0xff && e->nparams < e->need) {
        e->params[e->nparams++] = b;
        if (e->nparams == e->need) {
            run_command(e);
        }
    }
}

void epaper_select(void *, bool, uint64_t) {}

void epaper_transfer(void *ctx, const uint8_t *tx, uint8_t *rx, size_t len, const sim_spi_mode_t *, uint64_t) {
    epaper_t *e = (epaper_t *)ctx;
    if (rx != nullptr) {
        memset(rx, 0, len);
    }
    bool data = e->dc >= 0 && sim_pin_level((unsigned)e->dc) == 1;
    for (size_t i = 0; i < len; i++) {
        on_byte(e, data, tx != nullptr ? tx[i] : 0);
    }
}

void reset_edge(void *arg, unsigned, int level, uint64_t) {
    epaper_t *e = (epaper_t *)arg;
    if (level == 0) {
        software_reset(e->r);
        sim_hw_log("epaper reset pin");
    }
}

const sim_spi_ops_t EPAPER_OPS = {epaper_select, epaper_transfer};

bool epaper_factory(sim_hw_part_t *part) {
    uint16_t width = (uint16_t)sim_hw_part_param(part, "width", 128);
    uint16_t height = (uint16_t)sim_hw_part_param(part, "height", 296);
    if (width == 0 || width % 8 != 0 || height == 0) {
        sim_hw_log("epaper: bad size");
        return false;
    }
    size_t plane = (size_t)width / 8 * height;
    size_t size = sizeof(epaper_regs_t) + 4 * plane;
    uint8_t *mem = sim_hw_part_memory(part, size);
    if (mem == nullptr) {
        return false;
    }
    epaper_t *e = (epaper_t *)sim_hw_part_state(part, sizeof(epaper_t));
    e->r = (epaper_regs_t *)mem;
    e->planes = mem + sizeof(epaper_regs_t);
    e->plane_size = plane;
    epaper_regs_t *r = e->r;
    if (r->h.magic != SIM_PANEL_MAGIC) {
        memset(mem, 0, size);
        // A fresh panel shows white.
        memset(e->planes, 0xff, plane);
        memset(e->planes + 2 * plane, 0xff, plane);
        r->h.magic = SIM_PANEL_MAGIC;
        r->h.kind = SIM_PANEL_EPAPER;
        r->h.size = (uint32_t)size;
        r->h.width = width;
        r->h.height = height;
        r->refresh_ms = (uint32_t)sim_hw_part_param(part, "refresh_ms", 1500);
        software_reset(r);
    }
    e->hang = sim_hw_part_param(part, "hang", 0) != 0;
    e->dc = sim_panel_param_pin(part, "dc", "D9");
    e->busy = sim_panel_param_pin(part, "busy", "D7");
    e->reset = sim_panel_param_pin(part, "reset", "D8");
    set_busy(e, false);
    if (e->reset >= 0 && !sim_pin_watch((unsigned)e->reset, reset_edge, e)) {
        return false;
    }
    return sim_spi_attach(sim_hw_part_bus(part), sim_hw_part_address(part), false, &EPAPER_OPS, e);
}
SIM_HW_MODEL("epaper", epaper_factory)

}  // namespace

void sim_panel_render_epaper(const sim_panel_header_t *h, std::vector<uint32_t> *pixels) {
    const uint8_t *planes = (const uint8_t *)h + sizeof(epaper_regs_t);
    size_t plane = (size_t)h->width / 8 * h->height;
    const uint8_t *black = planes + 2 * plane, *color = planes + 3 * plane;
    pixels->assign((size_t)h->width * h->height, 0);
    unsigned row_bytes = h->width / 8;
    for (unsigned y = 0; y < h->height; y++) {
        for (unsigned x = 0; x < h->width; x++) {
            size_t i = (size_t)y * row_bytes + x / 8;
            unsigned bit = 7 - x % 8;
            uint32_t v = ((black[i] >> bit) & 1) ? 0xFFFFFF : 0x000000;
            if ((color[i] >> bit) & 1) {
                v = 0xFF0000;
            }
            (*pixels)[(size_t)y * h->width + x] = v;
        }
    }
}
