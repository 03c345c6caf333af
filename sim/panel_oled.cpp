// A page-addressed monochrome OLED controller on I2C: a control byte before
// every command or data run (bit 7: one byte follows, then another control
// byte; bit 6: data rather than commands), horizontal, vertical and page
// addressing, column and page windows, segment remap, scan direction,
// start line, display offset, inversion, contrast and display on and off.
//
//   i2c add ADDR oled [width=128] [height=64] [wiring=reversed|normal]
//
// Memory: height / 8 pages of width bytes, bit 0 the top row of its page.
// The glass of the usual 128x64 modules is wired to the controller mirrored
// on both axes (segment 0 at the right, COM 0 at the bottom), which is why
// their initialisation remaps segments (A1) and scans COM from the end (C8);
// wiring=normal is glass wired straight.
#include <cstring>

#include "sim/hw.h"
#include "sim/panel.h"

namespace {

struct oled_regs_t {
    sim_panel_header_t h;
    uint8_t mode;  // 0 horizontal, 1 vertical, 2 page
    uint8_t col_start, col_end, page_start, page_end;
    uint8_t col, page;  // the write pointer
    uint8_t display_on;
    uint8_t inverse;
    uint8_t entire_on;
    uint8_t remap;     // column 0 shown at the right
    uint8_t scan_down; // COM scan from the bottom
    uint8_t start_line;
    uint8_t offset;
    uint8_t contrast;
    uint8_t multiplex;
    uint8_t mirrored_glass;
    // Then (height / 8) pages of width bytes.
};

struct oled_t {
    oled_regs_t *r;
    uint8_t *ram;
    bool first;       // the next byte of the message is a control byte
    bool single;      // the control byte said one byte then another control byte
    bool data;
    uint8_t cmd;
    uint8_t nparams;
    uint8_t need;
    uint8_t params[8];
};

void power_on_state(oled_regs_t *r) {
    r->mode = 2;
    r->col_start = 0;
    r->col_end = (uint8_t)(r->h.width - 1);
    r->page_start = 0;
    r->page_end = (uint8_t)(r->h.height / 8 - 1);
    r->col = 0;
    r->page = 0;
    r->display_on = 0;
    r->inverse = 0;
    r->entire_on = 0;
    r->remap = 0;
    r->scan_down = 0;
    r->start_line = 0;
    r->offset = 0;
    r->contrast = 0x7f;
    r->multiplex = (uint8_t)(r->h.height - 1);
}

uint8_t params_of(uint8_t c) {
    switch (c) {
        case 0x81: case 0x20: case 0xA8: case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB: case 0x8D:
            return 1;
        case 0x21: case 0x22: case 0xA3:
            return 2;
        case 0x29: case 0x2A:
            return 5;
        case 0x26: case 0x27:
            return 6;
        default:
            return 0;
    }
}

void run_command(oled_t *o) {
    oled_regs_t *r = o->r;
    uint8_t c = o->cmd;
    const uint8_t *p = o->params;
    unsigned pages = r->h.height / 8;
    if (c == 0xAE || c == 0xAF) {
        r->display_on = c == 0xAF;
        sim_hw_log("oled display %s", r->display_on ? "on" : "off");
    } else if (c == 0xA6 || c == 0xA7) {
        r->inverse = c == 0xA7;
    } else if (c == 0xA4 || c == 0xA5) {
        r->entire_on = c == 0xA5;
    } else if (c == 0xA0 || c == 0xA1) {
        r->remap = c == 0xA1;
    } else if (c == 0xC0 || c == 0xC8) {
        r->scan_down = c == 0xC8;
    } else if (c >= 0x40 && c <= 0x7F) {
        r->start_line = (uint8_t)(c - 0x40);
    } else if (c >= 0xB0 && c <= 0xB7) {
        r->page = (uint8_t)((c - 0xB0) % pages);
    } else if (c <= 0x0F) {
        r->col = (uint8_t)((r->col & 0xF0) | c);
    } else if (c >= 0x10 && c <= 0x1F) {
        r->col = (uint8_t)((r->col & 0x0F) | ((c - 0x10) << 4));
    } else if (c == 0x20) {
        r->mode = p[0] & 3;
    } else if (c == 0x21) {
        r->col_start = (uint8_t)(p[0] % r->h.width);
        r->col_end = (uint8_t)(p[1] % r->h.width);
        r->col = r->col_start;
        sim_hw_log("oled column %u %u", r->col_start, r->col_end);
    } else if (c == 0x22) {
        r->page_start = (uint8_t)(p[0] % pages);
        r->page_end = (uint8_t)(p[1] % pages);
        r->page = r->page_start;
        sim_hw_log("oled page %u %u", r->page_start, r->page_end);
    } else if (c == 0x81) {
        r->contrast = p[0];
        sim_hw_log("oled contrast %u", r->contrast);
    } else if (c == 0xA8) {
        r->multiplex = p[0];
    } else if (c == 0xD3) {
        r->offset = p[0];
    }
}

void write_data(oled_t *o, uint8_t b) {
    oled_regs_t *r = o->r;
    unsigned width = r->h.width;
    if (r->col < width) {
        o->ram[(size_t)r->page * width + r->col] = b;
    }
    r->h.pixels += 8;
    switch (r->mode) {
        case 0:  // horizontal: along the column window, then the next page
            if (r->col >= r->col_end) {
                r->col = r->col_start;
                r->page = r->page >= r->page_end ? r->page_start : (uint8_t)(r->page + 1);
            } else {
                r->col++;
            }
            break;
        case 1:  // vertical: down the page window, then the next column
            if (r->page >= r->page_end) {
                r->page = r->page_start;
                r->col = r->col >= r->col_end ? r->col_start : (uint8_t)(r->col + 1);
            } else {
                r->page++;
            }
            break;
        default:  // page: along the page, wrapping within it
            r->col = (uint8_t)((r->col + 1) % width);
            break;
    }
}

void on_byte(oled_t *o, bool data, uint8_t b) {
    oled_regs_t *r = o->r;
    r->h.bytes++;
    if (data) {
        write_data(o, b);
        return;
    }
    if (o->nparams < o->need) {
        o->params[o->nparams++] = b;
        if (o->nparams == o->need) {
            run_command(o);
        }
        return;
    }
    r->h.commands++;
    o->cmd = b;
    o->nparams = 0;
    o->need = params_of(b);
    if (o->need == 0) {
        run_command(o);
    }
}

bool oled_start(void *ctx, bool read, uint64_t) {
    oled_t *o = (oled_t *)ctx;
    o->first = true;
    return !read;
}

bool oled_write(void *ctx, uint8_t byte, uint64_t) {
    oled_t *o = (oled_t *)ctx;
    if (o->first) {
        o->single = (byte & 0x80) != 0;
        o->data = (byte & 0x40) != 0;
        o->first = false;
        if (o->data) {
            o->r->h.frames++;
        }
        return true;
    }
    on_byte(o, o->data, byte);
    if (o->single) {
        o->first = true;
    }
    return true;
}

uint8_t oled_read(void *ctx, bool, uint64_t) {
    oled_t *o = (oled_t *)ctx;
    return o->r->display_on ? 0x00 : 0x40;  // the status byte: bit 6 set while off
}

void oled_stop(void *ctx, uint64_t) {
    oled_t *o = (oled_t *)ctx;
    o->first = true;
}

const sim_i2c_ops_t OLED_OPS = {oled_start, oled_write, oled_read, oled_stop, nullptr};

bool oled_factory(sim_hw_part_t *part) {
    uint16_t width = (uint16_t)sim_hw_part_param(part, "width", 128);
    uint16_t height = (uint16_t)sim_hw_part_param(part, "height", 64);
    if (width == 0 || width > 256 || height == 0 || height % 8 != 0 || height > 64) {
        sim_hw_log("oled: bad size");
        return false;
    }
    size_t size = sizeof(oled_regs_t) + (size_t)width * height / 8;
    uint8_t *mem = sim_hw_part_memory(part, size);
    if (mem == nullptr) {
        return false;
    }
    oled_t *o = (oled_t *)sim_hw_part_state(part, sizeof(oled_t));
    o->r = (oled_regs_t *)mem;
    o->ram = mem + sizeof(oled_regs_t);
    if (o->r->h.magic != SIM_PANEL_MAGIC) {
        memset(mem, 0, size);
        o->r->h.magic = SIM_PANEL_MAGIC;
        o->r->h.kind = SIM_PANEL_OLED;
        o->r->h.size = (uint32_t)size;
        o->r->h.width = width;
        o->r->h.height = height;
        power_on_state(o->r);
    }
    const char *params = sim_hw_part_params(part);
    o->r->mirrored_glass = strstr(params, "wiring=normal") == nullptr;
    o->first = true;
    return sim_i2c_attach(sim_hw_part_bus(part), (uint8_t)sim_hw_part_address(part), &OLED_OPS, o);
}
SIM_HW_MODEL("oled", oled_factory)

}  // namespace

void sim_panel_render_oled(const sim_panel_header_t *h, std::vector<uint32_t> *pixels) {
    const oled_regs_t *r = (const oled_regs_t *)h;
    const uint8_t *ram = (const uint8_t *)h + sizeof(oled_regs_t);
    unsigned w = h->width, ht = h->height;
    pixels->assign((size_t)w * ht, 0);
    if (!r->display_on) {
        return;
    }
    for (unsigned row = 0; row < ht; row++) {
        // The memory line this screen row shows: scan direction, offset,
        // then start line.
        unsigned glass_row = r->mirrored_glass ? ht - 1 - row : row;
        unsigned com = r->scan_down ? ht - 1 - glass_row : glass_row;
        unsigned line = (com + r->offset + r->start_line) % ht;
        for (unsigned x = 0; x < w; x++) {
            unsigned seg = r->mirrored_glass ? w - 1 - x : x;
            unsigned col = r->remap ? w - 1 - seg : seg;
            bool on = (ram[(size_t)(line / 8) * w + col] >> (line % 8)) & 1;
            if (r->entire_on) {
                on = true;
            }
            if (r->inverse) {
                on = !on;
            }
            (*pixels)[(size_t)row * w + x] = on ? 0xFFFFFF : 0;
        }
    }
}
