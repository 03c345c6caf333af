// The bench's view of its display panels: the picture a panel shows (for
// `screenshot`) and what came over its wires (`panel`), read from the
// panels' persistent memory in the hardware region.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/bench.h"
#include "sim/hw_shared.h"
#include "sim/panel.h"

// Reads the header only once the block is large enough to hold it, then requires the magic and a
// claimed size that fits in the bytes given, because the model renderers work from the header
// alone and get no length. Width and height are already stored when an unknown kind returns false,
// so callers should use the outputs only after true.
bool sim_panel_render(const uint8_t *memory, size_t size, std::vector<uint32_t> *pixels, unsigned *width,
                      unsigned *height) {
    if (size < sizeof(sim_panel_header_t)) {
        return false;
    }
    const sim_panel_header_t *h = (const sim_panel_header_t *)memory;
    if (h->magic != SIM_PANEL_MAGIC || h->size > size) {
        return false;
    }
    *width = h->width;
    *height = h->height;
    switch (h->kind) {
        case SIM_PANEL_TFT:
            sim_panel_render_tft(h, pixels);
            return true;
        case SIM_PANEL_OLED:
            sim_panel_render_oled(h, pixels);
            return true;
        case SIM_PANEL_EPAPER:
            sim_panel_render_epaper(h, pixels);
            return true;
        case SIM_PANEL_MEMLCD:
            sim_panel_render_memlcd(h, pixels);
            return true;
        default:
            return false;
    }
}

namespace {

uint32_t crc_table[256];

// Table-driven CRC-32, low bit first, as PNG requires. The inversion on entry and exit cancels out
// between calls, so a start of 0 is right and a previous result can be passed in to continue.
uint32_t crc32_update(uint32_t crc, const uint8_t *p, size_t n) {
    // Entry 1 tells whether the table has been filled: entry 0 is zero even in a finished table,
    // while entry 1 becomes 0x77073096.
    if (crc_table[1] == 0) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            crc_table[i] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc = crc_table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    }
    return ~crc;
}

// Appends the high byte first, the order PNG uses for its integers: 296 (0x128) becomes 00 00 01
// 28.
void put32(std::vector<uint8_t> *out, uint32_t v) {
    out->push_back((uint8_t)(v >> 24));
    out->push_back((uint8_t)(v >> 16));
    out->push_back((uint8_t)(v >> 8));
    out->push_back((uint8_t)v);
}

// Frames one PNG chunk as length, type, data and CRC. The length counts the data alone, but the
// CRC covers the type as well, hence the start at `at` and the extra 4 bytes. An empty chunk such
// as IEND still gets its CRC over the type.
void chunk(std::vector<uint8_t> *out, const char *type, const std::vector<uint8_t> &data) {
    put32(out, (uint32_t)data.size());
    size_t at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    put32(out, crc32_update(0, out->data() + at, data.size() + 4));
}

// The shown panel of a part: the first display part, or the one at the
// chip-select pin or I2C address named.
const sim_hw_part_t *find_panel(const std::string &which, std::string *reply) {
    sim_hw_shared_t *hw = sim_hw_shared();
    int pin = which.empty() ? -1 : sim_pin_lookup(which.c_str());
    long address = -1;
    // A pin name takes precedence; other text must parse as a number to its last character. Base 0
    // accepts 0x3c and 60 as the same address. Whichever of pin and address is not in use stays at
    // -1.
    if (!which.empty() && pin < 0) {
        char *end;
        address = strtol(which.c_str(), &end, 0);
        if (*end != 0) {
            *reply = "no pin or I2C address " + which;
            return nullptr;
        }
    }
    for (unsigned i = 0; i < SIM_HW_PARTS; i++) {
        const sim_hw_part_t &p = hw->parts[i];
        uint32_t state = p.state.load();
        // Sensors and other parts share these buses, so a part counts as a panel only if its
        // memory can hold the header and carries the magic, which the model writes when it sets up
        // its memory.
        if ((state != SIM_PART_SPI && state != SIM_PART_I2C) || p.mem_size < sizeof(sim_panel_header_t)) {
            continue;
        }
        const sim_panel_header_t *h = (const sim_panel_header_t *)(hw->memory + p.mem_offset);
        if (h->magic != SIM_PANEL_MAGIC) {
            continue;
        }
        // The bus type decides what the part's address means: a chip-select pin on SPI, a device
        // address on I2C. Without a name the first panel in slot order wins.
        if (which.empty() || (state == SIM_PART_SPI && (int)p.address == pin) ||
            (state == SIM_PART_I2C && (long)p.address == address)) {
            return &p;
        }
    }
    *reply = which.empty() ? "no display panel on the board (or it has not started yet)" : "no panel at " + which;
    return nullptr;
}

// screenshot FILE.png [CS_PIN|I2C_ADDRESS]
bool cmd_screenshot(const std::string *w, int n, std::string *reply) {
    if (n < 2 || n > 3) {
        *reply = "usage: screenshot FILE.png [CS_PIN|I2C_ADDRESS]";
        return false;
    }
    const sim_hw_part_t *p = find_panel(n == 3 ? w[2] : "", reply);
    if (p == nullptr) {
        return false;
    }
    std::vector<uint32_t> pixels;
    unsigned width, height;
    if (!sim_panel_render(sim_hw_shared()->memory + p->mem_offset, p->mem_size, &pixels, &width, &height)) {
        *reply = "the panel's memory is not readable";
        return false;
    }
    if (!sim_panel_write_png(w[1], pixels, width, height)) {
        *reply = w[1] + ": " + strerror(errno);
        return false;
    }
    char buf[64];
    snprintf(buf, sizeof buf, "%u x %u", width, height);
    *reply = buf;
    return true;
}

// panel [CS_PIN|I2C_ADDRESS] [clear]: what came over the wires.
bool cmd_panel(const std::string *w, int n, std::string *reply) {
    // "clear" is recognised as the last word, and a first word of "clear" is not taken for a panel
    // name. So `panel clear` resets the first panel, and `panel D10 clear` the one selected by
    // D10.
    bool clear = n >= 2 && w[n - 1] == "clear";
    std::string which = (n >= 2 && w[1] != "clear") ? w[1] : "";
    const sim_hw_part_t *p = find_panel(which, reply);
    if (p == nullptr) {
        return false;
    }
    sim_panel_header_t *h = (sim_panel_header_t *)(sim_hw_shared()->memory + p->mem_offset);
    if (clear) {
        // These are the very counters the model increments in the persistent memory, so counting
        // goes on from zero. Registers and pixels stay as they are.
        h->bytes = h->commands = h->pixels = h->frames = 0;
        return true;
    }
    char buf[256];
    snprintf(buf, sizeof buf, "kind %s\nsize %u x %u\nbytes %u\ncommands %u\npixels %u\nframes %u\n", p->kind,
             h->width, h->height, h->bytes, h->commands, h->pixels, h->frames);
    *reply = buf;
    return true;
}

}  // namespace

// PNG, 8-bit RGB, the image data in stored (uncompressed) deflate blocks:
// no compression library needed, and any reader takes it.
bool sim_panel_write_png(const std::string &path, const std::vector<uint32_t> &pixels, unsigned width,
                         unsigned height) {
    // Scanlines as PNG wants them: one filter byte, then three bytes a pixel. The vector must hold
    // width x height values. A 128 x 296 picture gives 296 x 385 = 113960 bytes.
    std::vector<uint8_t> raw;
    raw.reserve((size_t)height * (1 + 3 * width));
    for (unsigned y = 0; y < height; y++) {
        raw.push_back(0);  // no filter
        for (unsigned x = 0; x < width; x++) {
            uint32_t v = pixels[(size_t)y * width + x];
            raw.push_back((uint8_t)(v >> 16));
            raw.push_back((uint8_t)(v >> 8));
            raw.push_back((uint8_t)v);
        }
    }
    // The zlib header: deflate with a 32 KB window. Read as one number, the two bytes must divide
    // by 31 (0x7801 = 30721 = 31 x 991).
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        // A stored block has a 16-bit length, so 65535 bytes is its limit; 113960 bytes split into
        // 65535 and 48425. Only the last block has the final bit set. The length goes low byte
        // first, followed by its complement. The do-while emits a final block even for empty data.
        size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back((uint8_t)n);
        z.push_back((uint8_t)(n >> 8));
        z.push_back((uint8_t)~n);
        z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), raw.begin() + (long)pos, raw.begin() + (long)(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 over the uncompressed scanlines, not the blocks around them. It closes the zlib
    // stream high byte first, unlike the block lengths.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(&z, b << 16 | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put32(&ihdr, width);
    put32(&ihdr, height);
    // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
    // interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(&png, "IHDR", ihdr);
    chunk(&png, "IDAT", z);
    chunk(&png, "IEND", {});
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose is evaluated first so the file is closed even after a short write, and its result
    // counts because buffered bytes may fail only at that point.
    return fclose(f) == 0 && ok;
}

// Walks the space-separated words and compares the key only at the start of a word, with '=' right
// after it, so a longer key with the same beginning does not match. With "dc=D9 busy=none",
// looking for "busy" skips the first word and returns -1. The first match wins, and the default is
// used only when the key is absent.
int sim_panel_param_pin(const sim_hw_part_t *part, const char *key, const char *dflt) {
    const char *p = sim_hw_part_params(part);
    size_t klen = strlen(key);
    while (*p != 0) {
        while (*p == ' ') {
            p++;
        }
        if (strncmp(p, key, klen) == 0 && p[klen] == '=') {
            const char *v = p + klen + 1;
            size_t len = strcspn(v, " ");
            std::string name(v, len);
            return name == "none" ? -1 : sim_pin_lookup(name.c_str());
        }
        while (*p != 0 && *p != ' ') {
            p++;
        }
    }
    return dflt == nullptr ? -1 : sim_pin_lookup(dflt);
}

// Runs the same code as the typed command with no panel named, so it takes the first panel found.
// A failure is only printed, since there is no bench reply to carry it.
void sim_panel_finish(const std::string &screenshot) {
    if (screenshot.empty()) {
        return;
    }
    std::string words[2] = {"screenshot", screenshot};
    std::string reply;
    if (!cmd_screenshot(words, 2, &reply)) {
        fprintf(stderr, "velorin: screenshot: %s\n", reply.c_str());
    }
}

void sim_panel_bench_commands() {
    sim_bench_add_command("screenshot", "screenshot FILE.png [CS_PIN|I2C_ADDRESS]: what a display panel shows",
                          cmd_screenshot);
    sim_bench_add_command("panel",
                          "panel [CS_PIN|I2C_ADDRESS] [clear]: bytes, commands and pixels a display panel "
                          "received (clear: start counting again)",
                          cmd_panel);
}
