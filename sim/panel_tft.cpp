// A RAM-window TFT controller on SPI: column and row address set, memory
// write, memory access control (row and column order and exchange, BGR),
// pixel format (16 or 18 bits), sleep, display on and off, inversion and
// software reset, with its data/command pin (or the 9-bit three-wire mode,
// whose first bit of each word says data or command) and reset pin.
//
//   spi add CS tft [width=320] [height=240] [ram_width=W] [ram_height=H]
//       [colstart=0] [rowstart=0] [dc=PIN|dc=none] [reset=PIN|reset=none]
//
// Wired by default as a breakout on the test board's header is: chip select
// on D10 (the add command's pin), data/command on D9, reset on D8.
//
// The picture is the memory from (colstart, rowstart), width x height,
// as the panel shows it (black while asleep or off).
#include <cstring>

#include "sim/hw.h"
#include "sim/panel.h"

namespace {

struct tft_regs_t {
    sim_panel_header_t h;
    uint16_t ram_width, ram_height;
    uint16_t colstart, rowstart;
    uint16_t xs, xe, ys, ye;  // the window, inclusive
    uint8_t madctl;
    uint8_t colmod;
    uint8_t sleeping;
    uint8_t display_on;
    uint8_t inverted;
    uint8_t pad[3];
    // Then ram_width x ram_height 16-bit pixels (RGB565), row by row.
};

enum : uint8_t {
    SWRESET = 0x01, SLPIN = 0x10, SLPOUT = 0x11, INVOFF = 0x20, INVON = 0x21, DISPOFF = 0x28, DISPON = 0x29,
    CASET = 0x2A, RASET = 0x2B, RAMWR = 0x2C, MADCTL = 0x36, COLMOD = 0x3A, RAMWRC = 0x3C,
    MADCTL_MY = 0x80, MADCTL_MX = 0x40, MADCTL_MV = 0x20, MADCTL_BGR = 0x08,
};

struct tft_t {
    tft_regs_t *r;
    uint16_t *ram;
    int dc;     // -1: three-wire mode
    int reset;  // -1: none
    uint8_t cmd;
    uint8_t nparams;
    uint8_t params[8];
    uint8_t pixel_bytes;  // bytes of the pixel being received
    uint8_t pixel[3];
    uint16_t cx, cy;       // the write cursor, in the window's (logical) coordinates
    uint32_t bits;         // three-wire: bits received of the current word
    uint8_t nbits;
};

void hardware_reset(tft_regs_t *r) {
    r->madctl = 0;
    r->colmod = 0x66;
    r->sleeping = 1;
    r->display_on = 0;
    r->inverted = 0;
    r->xs = 0;
    r->ys = 0;
    r->xe = (uint16_t)(r->ram_width - 1);
    r->ye = (uint16_t)(r->ram_height - 1);
}

// The memory cell a logical position names under the access control: the
// order bits mirror the logical axes, then the exchange bit swaps them.
bool cell(const tft_t *t, uint32_t x, uint32_t y, uint32_t *index) {
    const tft_regs_t *r = t->r;
    bool mv = r->madctl & MADCTL_MV;
    uint32_t lw = mv ? r->ram_height : r->ram_width;
    uint32_t lh = mv ? r->ram_width : r->ram_height;
    if (x >= lw || y >= lh) {
        return false;
    }
    if (r->madctl & MADCTL_MX) {
        x = lw - 1 - x;
    }
    if (r->madctl & MADCTL_MY) {
        y = lh - 1 - y;
    }
    uint32_t px = mv ? y : x, py = mv ? x : y;
    *index = py * r->ram_width + px;
    return true;
}

void store_pixel(tft_t *t, uint16_t rgb565) {
    tft_regs_t *r = t->r;
    uint32_t index;
    if (cell(t, t->cx, t->cy, &index)) {
        t->ram[index] = rgb565;
    }
    r->h.pixels++;
    if (t->cx >= r->xe) {
        t->cx = r->xs;
        t->cy = t->cy >= r->ye ? r->ys : (uint16_t)(t->cy + 1);
    } else {
        t->cx++;
    }
}

uint8_t params_of(uint8_t cmd) {
    switch (cmd) {
        case CASET:
        case RASET:
            return 4;
        case MADCTL:
        case COLMOD:
            return 1;
        default:
            return 0;
    }
}

void run_command(tft_t *t) {
    tft_regs_t *r = t->r;
    const uint8_t *p = t->params;
    switch (t->cmd) {
        case SWRESET:
            hardware_reset(r);
            sim_hw_log("tft reset");
            break;
        case SLPIN:
        case SLPOUT:
            r->sleeping = t->cmd == SLPIN;
            sim_hw_log("tft %s", r->sleeping ? "sleep" : "awake");
            break;
        case INVOFF:
        case INVON:
            r->inverted = t->cmd == INVON;
            break;
        case DISPOFF:
        case DISPON:
            r->display_on = t->cmd == DISPON;
            sim_hw_log("tft display %s", r->display_on ? "on" : "off");
            break;
        case CASET:
            r->xs = (uint16_t)(p[0] << 8 | p[1]);
            r->xe = (uint16_t)(p[2] << 8 | p[3]);
            sim_hw_log("tft column %u %u", r->xs, r->xe);
            break;
        case RASET:
            r->ys = (uint16_t)(p[0] << 8 | p[1]);
            r->ye = (uint16_t)(p[2] << 8 | p[3]);
            sim_hw_log("tft row %u %u", r->ys, r->ye);
            break;
        case MADCTL:
            r->madctl = p[0];
            sim_hw_log("tft access 0x%02x", r->madctl);
            break;
        case COLMOD:
            r->colmod = p[0];
            sim_hw_log("tft format 0x%02x", r->colmod);
            break;
        default:
            break;
    }
}

void on_byte(tft_t *t, bool data, uint8_t b) {
    tft_regs_t *r = t->r;
    r->h.bytes++;
    if (!data) {
        r->h.commands++;
        t->cmd = b;
        t->nparams = 0;
        t->pixel_bytes = 0;
        if (b == RAMWR || b == RAMWRC) {
            if (b == RAMWR) {
                t->cx = r->xs;
                t->cy = r->ys;
            }
            r->h.frames++;
        } else if (params_of(b) == 0) {
            run_command(t);
        }
        return;
    }
    if (t->cmd == RAMWR || t->cmd == RAMWRC) {
        bool wide = (r->colmod & 0x07) == 0x06;  // 18 bits: three bytes a pixel
        t->pixel[t->pixel_bytes++] = b;
        if (!wide && t->pixel_bytes == 2) {
            store_pixel(t, (uint16_t)(t->pixel[0] << 8 | t->pixel[1]));
            t->pixel_bytes = 0;
        } else if (wide && t->pixel_bytes == 3) {
            uint16_t v = (uint16_t)((t->pixel[0] >> 3) << 11 | (t->pixel[1] >> 2) << 5 | (t->pixel[2] >> 3));
            store_pixel(t, v);
            t->pixel_bytes = 0;
        }
        return;
    }
    uint8_t need = params_of(t->cmd);
    if (t->nparams < need) {
        t->params[t->nparams++] = b;
        if (t->nparams == need) {
            run_command(t);
        }
    }
}

void tft_select(void *ctx, bool active, uint64_t) {
    tft_t *t = (tft_t *)ctx;
    // A word cut short by the end of a selection is the sender's padding.
    t->nbits = 0;
    t->bits = 0;
    (void)active;
}

void tft_transfer(void *ctx, const uint8_t *tx, uint8_t *rx, size_t len, const sim_spi_mode_t *, uint64_t) {
    tft_t *t = (tft_t *)ctx;
    if (rx != nullptr) {
        memset(rx, 0, len);
    }
    if (t->dc >= 0) {
        bool data = sim_pin_level((unsigned)t->dc) == 1;
        for (size_t i = 0; i < len; i++) {
            on_byte(t, data, tx != nullptr ? tx[i] : 0);
        }
        return;
    }
    for (size_t i = 0; i < len; i++) {
        uint8_t b = tx != nullptr ? tx[i] : 0;
        for (int k = 7; k >= 0; k--) {
            t->bits = (t->bits << 1) | ((b >> k) & 1);
            if (++t->nbits == 9) {
                on_byte(t, (t->bits & 0x100) != 0, (uint8_t)t->bits);
                t->bits = 0;
                t->nbits = 0;
            }
        }
    }
}

void reset_edge(void *arg, unsigned, int level, uint64_t) {
    tft_t *t = (tft_t *)arg;
    if (level == 0) {
        hardware_reset(t->r);
        t->cmd = 0;
        sim_hw_log("tft reset pin");
    }
}

const sim_spi_ops_t TFT_OPS = {tft_select, tft_transfer};

bool tft_factory(sim_hw_part_t *part) {
    uint16_t width = (uint16_t)sim_hw_part_param(part, "width", 320);
    uint16_t height = (uint16_t)sim_hw_part_param(part, "height", 240);
    uint16_t ram_width = (uint16_t)sim_hw_part_param(part, "ram_width", width);
    uint16_t ram_height = (uint16_t)sim_hw_part_param(part, "ram_height", height);
    if (width == 0 || height == 0 || ram_width < width || ram_height < height) {
        sim_hw_log("tft: bad size");
        return false;
    }
    size_t size = sizeof(tft_regs_t) + (size_t)ram_width * ram_height * 2;
    uint8_t *mem = sim_hw_part_memory(part, size);
    if (mem == nullptr) {
        sim_hw_log("tft: no memory for %u x %u", ram_width, ram_height);
        return false;
    }
    tft_t *t = (tft_t *)sim_hw_part_state(part, sizeof(tft_t));
    t->r = (tft_regs_t *)mem;
    t->ram = (uint16_t *)(mem + sizeof(tft_regs_t));
    tft_regs_t *r = t->r;
    if (r->h.magic != SIM_PANEL_MAGIC) {
        // Power-on: the controller's reset state, memory as it powers up.
        memset(mem, 0, size);
        r->h.magic = SIM_PANEL_MAGIC;
        r->h.kind = SIM_PANEL_TFT;
        r->h.size = (uint32_t)size;
        r->h.width = width;
        r->h.height = height;
        r->ram_width = ram_width;
        r->ram_height = ram_height;
        r->colstart = (uint16_t)sim_hw_part_param(part, "colstart", 0);
        r->rowstart = (uint16_t)sim_hw_part_param(part, "rowstart", 0);
        hardware_reset(r);
    }
    t->dc = sim_panel_param_pin(part, "dc", "D9");
    t->reset = sim_panel_param_pin(part, "reset", "D8");
    if (t->reset >= 0 && !sim_pin_watch((unsigned)t->reset, reset_edge, t)) {
        return false;
    }
    return sim_spi_attach(sim_hw_part_bus(part), sim_hw_part_address(part), false, &TFT_OPS, t);
}
SIM_HW_MODEL("tft", tft_factory)

}  // namespace

void sim_panel_render_tft(const sim_panel_header_t *h, std::vector<uint32_t> *pixels) {
    const tft_regs_t *r = (const tft_regs_t *)h;
    const uint16_t *ram = (const uint16_t *)((const uint8_t *)h + sizeof(tft_regs_t));
    pixels->assign((size_t)h->width * h->height, 0);
    if (r->sleeping || !r->display_on) {
        return;
    }
    for (unsigned y = 0; y < h->height; y++) {
        for (unsigned x = 0; x < h->width; x++) {
            uint16_t v = ram[(size_t)(y + r->rowstart) * r->ram_width + x + r->colstart];
            if (r->inverted) {
                v = (uint16_t)~v;
            }
            uint32_t hi = (v >> 11) & 0x1f, g = (v >> 5) & 0x3f, lo = v & 0x1f;
            uint32_t red = (hi << 3) | (hi >> 2), green = (g << 2) | (g >> 4), blue = (lo << 3) | (lo >> 2);
            if (r->madctl & MADCTL_BGR) {
                uint32_t s = red;
                red = blue;
                blue = s;
            }
            (*pixels)[(size_t)y * h->width + x] = red << 16 | green << 8 | blue;
        }
    }
}
