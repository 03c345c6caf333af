// A memory LCD on SPI: a Sharp monochrome panel (one bit a pixel) or a JDI
// colour panel (four bits: red, green, blue and a spare bit), selected by an
// active-high chip select, written in its line-addressed protocol:
//
//   command byte (0x80 line write, 0x90 for JDI's four-bit mode; 0x40 the
//   VCOM level; 0x20 all clear), then for each line its address (line
//   number from 1; the bits reversed for Sharp panels), its pixels (first
//   pixel in the low bits) and a zero trailer byte, and one zero byte (two
//   on JDI panels) to end.
//
//   spi add CS memlcd [width=400] [height=240] [jdi=1]
//
// A panel's liquid crystal must see VCOM alternate: the model logs every
// change of the level ("memlcd vcom N"), so tests see that it keeps
// alternating on a static picture, and it logs what breaks the protocol
// ("memlcd protocol ...").
#include <cstring>

#include "sim/hw.h"
#include "sim/panel.h"

namespace {

struct memlcd_regs_t {
    sim_panel_header_t h;
    uint8_t jdi;
    uint8_t vcom;  // the level last received
    uint8_t pad[2];
    uint32_t vcom_changes;
    // Then width x height pixel values, one byte each, row by row.
};

enum memlcd_state_t : uint8_t { COMMAND, ADDRESS, DATA, TRAILER, END };

struct memlcd_t {
    memlcd_regs_t *r;
    uint8_t *pixels;
    memlcd_state_t state;
    uint32_t line;
    uint32_t got;  // data bytes of the line so far
};

uint32_t row_bytes(const memlcd_regs_t *r) {
    return r->jdi ? (r->h.width + 1u) / 2 : (r->h.width + 7u) / 8;
}

uint8_t reverse_bits(uint8_t b) {
    uint8_t o = 0;
    for (int i = 0; i < 8; i++) {
        o = (uint8_t)(o << 1 | ((b >> i) & 1));
    }
    return o;
}

void command(memlcd_t *m, uint8_t b) {
    memlcd_regs_t *r = m->r;
    r->h.commands++;
    uint8_t vcom = (b & 0x40) ? 1 : 0;
    if (vcom != r->vcom) {
        r->vcom = vcom;
        r->vcom_changes++;
        sim_hw_log("memlcd vcom %u", vcom);
    }
    if (b & 0x20) {
        memset(m->pixels, 0, (size_t)r->h.width * r->h.height);
        sim_hw_log("memlcd clear");
    }
    if (b & 0x80) {
        uint8_t want = r->jdi ? 0x90 : 0x80;
        if ((b & 0x9F) != want) {
            sim_hw_log("memlcd protocol command 0x%02x", b);
        }
        r->h.frames++;
        m->state = ADDRESS;
    } else {
        m->state = END;
    }
}

void data_byte(memlcd_t *m, uint8_t b) {
    memlcd_regs_t *r = m->r;
    uint32_t width = r->h.width;
    uint8_t *row = m->pixels + (size_t)m->line * width;
    if (r->jdi) {
        for (uint32_t k = 0; k < 2; k++) {
            uint32_t x = 2 * m->got + k;
            if (x < width) {
                row[x] = (uint8_t)((b >> (4 * k)) & 0x0F);
                r->h.pixels++;
            }
        }
    } else {
        for (uint32_t k = 0; k < 8; k++) {
            uint32_t x = 8 * m->got + k;
            if (x < width) {
                row[x] = (uint8_t)((b >> k) & 1);
                r->h.pixels++;
            }
        }
    }
    if (++m->got == row_bytes(r)) {
        m->state = TRAILER;
    }
}

void on_byte(memlcd_t *m, uint8_t b) {
    memlcd_regs_t *r = m->r;
    r->h.bytes++;
    switch (m->state) {
        case COMMAND:
            command(m, b);
            return;
        case ADDRESS: {
            if (b == 0) {
                m->state = END;  // the closing byte
                return;
            }
            uint32_t line = (r->jdi ? b : reverse_bits(b)) - 1u;
            if (line >= r->h.height) {
                sim_hw_log("memlcd protocol line address 0x%02x", b);
                m->state = END;
                return;
            }
            m->line = line;
            m->got = 0;
            m->state = DATA;
            return;
        }
        case DATA:
            data_byte(m, b);
            return;
        case TRAILER:
            if (b != 0) {
                sim_hw_log("memlcd protocol trailer 0x%02x", b);
            }
            m->state = ADDRESS;
            return;
        case END:
            return;
    }
}

void memlcd_select(void *ctx, bool active, uint64_t) {
    memlcd_t *m = (memlcd_t *)ctx;
    if (!active && m->state == DATA) {
        sim_hw_log("memlcd protocol short line %u", m->line + 1);
    }
    m->state = COMMAND;
}

void memlcd_transfer(void *ctx, const uint8_t *tx, uint8_t *rx, size_t len, const sim_spi_mode_t *, uint64_t) {
    memlcd_t *m = (memlcd_t *)ctx;
    if (rx != nullptr) {
        memset(rx, 0, len);
    }
    for (size_t i = 0; i < len; i++) {
        on_byte(m, tx != nullptr ? tx[i] : 0);
    }
}

const sim_spi_ops_t MEMLCD_OPS = {memlcd_select, memlcd_transfer};

bool memlcd_factory(sim_hw_part_t *part) {
    uint16_t width = (uint16_t)sim_hw_part_param(part, "width", 400);
    uint16_t height = (uint16_t)sim_hw_part_param(part, "height", 240);
    bool jdi = sim_hw_part_param(part, "jdi", 0) != 0;
    if (width == 0 || height == 0 || height > 255) {
        sim_hw_log("memlcd: bad size");
        return false;
    }
    size_t size = sizeof(memlcd_regs_t) + (size_t)width * height;
    uint8_t *mem = sim_hw_part_memory(part, size);
    if (mem == nullptr) {
        sim_hw_log("memlcd: no memory for %u x %u", width, height);
        return false;
    }
    memlcd_t *m = (memlcd_t *)sim_hw_part_state(part, sizeof(memlcd_t));
    m->r = (memlcd_regs_t *)mem;
    m->pixels = mem + sizeof(memlcd_regs_t);
    m->state = COMMAND;
    memlcd_regs_t *r = m->r;
    if (r->h.magic != SIM_PANEL_MAGIC) {
        memset(mem, 0, size);
        r->h.magic = SIM_PANEL_MAGIC;
        r->h.kind = SIM_PANEL_MEMLCD;
        r->h.size = (uint32_t)size;
        r->h.width = width;
        r->h.height = height;
        r->jdi = jdi ? 1 : 0;
    }
    return sim_spi_attach(sim_hw_part_bus(part), sim_hw_part_address(part), true, &MEMLCD_OPS, m);
}
SIM_HW_MODEL("memlcd", memlcd_factory)

}  // namespace

void sim_panel_render_memlcd(const sim_panel_header_t *h, std::vector<uint32_t> *pixels) {
    const memlcd_regs_t *r = (const memlcd_regs_t *)h;
    const uint8_t *mem = (const uint8_t *)h + sizeof(memlcd_regs_t);
    pixels->assign((size_t)h->width * h->height, 0);
    for (size_t i = 0; i < pixels->size(); i++) {
        uint8_t v = mem[i];
        if (r->jdi) {
            (*pixels)[i] = ((v & 8) ? 0xFF0000u : 0) | ((v & 4) ? 0x00FF00u : 0) | ((v & 2) ? 0x0000FFu : 0);
        } else {
            (*pixels)[i] = v ? 0xFFFFFFu : 0;
        }
    }
}
